#pragma once
// Keeps the pages around the reader ready: pins the page on screen in the
// document's cache and fetches the next pages in the reading direction and
// the one behind in the background, withdrawing those that lose their reason.

#include <QList>
#include <QSharedPointer>

class Document;

class PagePrefetcher
{
public:
    // Another document: forgets everything held for the previous one.
    void setDocument(const QSharedPointer<Document> &document);
    // The reader moved to the page: it is pinned, the reading direction
    // follows the move, and prefetches of pages no longer near are
    // withdrawn. One for this very page is left to the foreground request.
    void pageChanged(int pageNumber);
    // The page is shown: its neighbours are fetched in the background.
    void pageShown(int pageNumber);
    // Withdraws every prefetch and the pin.
    void clear();
    QList<int> prefetched() const { return m_prefetched; }
    // 1 while the reader goes forward, -1 backward.
    int direction() const { return m_direction; }

private:
    QList<int> neighbours(int pageNumber) const;
    void withdrawAllBut(const QList<int> &wanted, int current);

    QSharedPointer<Document> m_document;
    QList<int> m_prefetched;
    int m_pinnedPage = 0;
    // 1 while the reader goes forward, -1 backward.
    int m_direction = 1;
};
