#include "ui/pageprefetcher.h"

#include "document/document.h"

void PagePrefetcher::setDocument(const QSharedPointer<Document> &document)
{
    clear();
    m_document = document;
}

void PagePrefetcher::clear()
{
    if (m_document) {
        for (int page : std::as_const(m_prefetched))
            m_document->cancelPageRequest(quint32(page), false);
        if (m_pinnedPage > 0)
            m_document->unpinPage(quint32(m_pinnedPage));
    }
    m_prefetched.clear();
    m_pinnedPage = 0;
    m_direction = 1;
}

// Reading goes on in one direction and sometimes back one page.
QList<int> PagePrefetcher::neighbours(int pageNumber) const
{
    QList<int> pages;
    if (!m_document || !m_document->isPageReadable(pageNumber))
        return pages;
    for (int page : {pageNumber + m_direction, pageNumber + 2 * m_direction, pageNumber - m_direction})
        if (page >= 1 && m_document->isPageReadable(page))
            pages << page;
    return pages;
}

void PagePrefetcher::withdrawAllBut(const QList<int> &wanted, int current)
{
    QList<int> kept;
    for (int page : std::as_const(m_prefetched)) {
        if (wanted.contains(page))
            kept << page;
        else if (page != current)
            m_document->cancelPageRequest(quint32(page), false);
    }
    m_prefetched = kept;
}

void PagePrefetcher::pageChanged(int pageNumber)
{
    if (!m_document)
        return;
    if (m_pinnedPage > 0 && pageNumber != m_pinnedPage)
        m_direction = pageNumber < m_pinnedPage ? -1 : 1;
    if (pageNumber != m_pinnedPage) {
        // The cache keeps the page on screen whatever arrives meanwhile.
        if (m_pinnedPage > 0)
            m_document->unpinPage(quint32(m_pinnedPage));
        m_pinnedPage = pageNumber > 0 ? pageNumber : 0;
        if (m_pinnedPage > 0)
            m_document->pinPage(quint32(m_pinnedPage));
    }
    withdrawAllBut(neighbours(pageNumber), pageNumber);
}

void PagePrefetcher::pageShown(int pageNumber)
{
    if (!m_document)
        return;
    const QList<int> wanted = neighbours(pageNumber);
    withdrawAllBut(wanted, pageNumber);
    for (int page : wanted) {
        if (m_document->hasPage(quint32(page)) || m_prefetched.contains(page))
            continue;
        // Background priority: the page the reader waits for, and anything
        // asked for in the foreground, goes first.
        m_document->sendBackgroundPageRequest(quint32(page));
        m_prefetched << page;
    }
}
