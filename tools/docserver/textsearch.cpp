#include "docserver/textsearch.h"

#include <poppler-qt6.h>

#include <algorithm>

namespace {

QString cleaned(const QString &word)
{
    const QString trimmed = word.trimmed();
    return trimmed.size() > TextSearch::MaxWordLength ? QString() : trimmed;
}

// Index of the word holding offset, or of the last word before it.
int wordAt(const QList<int> &starts, int offset)
{
    const auto it = std::upper_bound(starts.cbegin(), starts.cend(), offset);
    return int(it - starts.cbegin()) - 1;
}

} // namespace

TextSearch::TextSearch(std::unique_ptr<Poppler::Document> document)
    : m_document(std::move(document))
    , m_pages(size_t(qMax(0, m_document->numPages())))
{
}

TextSearch::~TextSearch() = default;

std::unique_ptr<TextSearch> TextSearch::open(const QString &fileName, QString *error)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(fileName);
    if (!document || document->isLocked()) {
        *error = QStringLiteral("poppler cannot load %1").arg(fileName);
        return nullptr;
    }
    return std::unique_ptr<TextSearch>(new TextSearch(std::move(document)));
}

int TextSearch::pageCount() const
{
    return int(m_pages.size());
}

const TextSearch::PageText &TextSearch::pageText(int pageNumber)
{
    PageText &page = m_pages[size_t(pageNumber - 1)];
    if (page.extracted)
        return page;
    page.extracted = true;
    std::unique_ptr<Poppler::Page> popplerPage = m_document->page(pageNumber - 1);
    if (!popplerPage)
        return page;
    const std::vector<std::unique_ptr<Poppler::TextBox>> boxes = popplerPage->textList();
    for (const std::unique_ptr<Poppler::TextBox> &box : boxes) {
        page.wordStarts.append(int(page.text.size()));
        page.text += box->text();
        page.wordEnds.append(int(page.text.size()));
        // A word split into several boxes (a change of font inside it) has
        // no space after its first part; the end of a line always has one.
        if (box->hasSpaceAfter() || !box->nextWord())
            page.text += QLatin1Char(' ');
    }
    return page;
}

QStringList TextSearch::fragments(const PageText &page, const QString &word)
{
    QStringList result;
    const QChar ellipsis(0x2026);
    int from = 0;
    while (result.size() < MaxFragmentsPerPage) {
        const int start = int(page.text.indexOf(word, from, Qt::CaseInsensitive));
        if (start < 0)
            break;
        const int end = start + int(word.size());
        from = end;
        const int firstWord = qMax(0, wordAt(page.wordStarts, start) - ContextWords);
        const int lastWord = qMin(int(page.wordEnds.size()) - 1,
                                  wordAt(page.wordStarts, end - 1) + ContextWords);
        const int contextStart = qMin(start, page.wordStarts.value(firstWord, start));
        const int contextEnd = qMax(end, page.wordEnds.value(lastWord, end));
        QString fragment;
        if (firstWord > 0)
            fragment += ellipsis;
        fragment += page.text.mid(contextStart, start - contextStart).toHtmlEscaped();
        fragment += QStringLiteral("<b>") + page.text.mid(start, end - start).toHtmlEscaped()
            + QStringLiteral("</b>");
        fragment += page.text.mid(end, contextEnd - end).toHtmlEscaped();
        if (lastWord < page.wordEnds.size() - 1)
            fragment += ellipsis;
        result.append(fragment.simplified());
    }
    return result;
}

QMap<int, QStringList> TextSearch::search(const QString &word, int lastPage)
{
    QMap<int, QStringList> result;
    const QString needle = cleaned(word);
    if (needle.isEmpty())
        return result;
    lastPage = qMin(lastPage, pageCount());
    for (int pageNumber = 1; pageNumber <= lastPage; ++pageNumber) {
        const QStringList found = fragments(pageText(pageNumber), needle);
        if (!found.isEmpty())
            result.insert(pageNumber, found);
    }
    return result;
}

QList<QRectF> TextSearch::rectangles(int pageNumber, const QString &word) const
{
    const QString needle = cleaned(word);
    if (needle.isEmpty() || pageNumber < 1 || pageNumber > pageCount())
        return {};
    std::unique_ptr<Poppler::Page> page = m_document->page(pageNumber - 1);
    if (!page)
        return {};
    return page->search(needle, Poppler::Page::IgnoreCase);
}
