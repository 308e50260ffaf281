#pragma once
// Finds a word in one PDF file with poppler: the pages it occurs on, with
// short fragments of context around each hit, and the boxes of the hits on
// one page. The text of a page is extracted once and kept.

#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Poppler {
class Document;
}

class TextSearch
{
public:
    static constexpr int ContextWords = 5;
    static constexpr int MaxFragmentsPerPage = 20;
    // Longer search texts cannot be words of a page; refusing them keeps a
    // hostile request from costing a scan per character.
    static constexpr int MaxWordLength = 256;

    ~TextSearch();

    // Null, with *error set, when poppler cannot load the file.
    static std::unique_ptr<TextSearch> open(const QString &fileName, QString *error);

    int pageCount() const;

    // Pages 1 to lastPage where word occurs (ignoring case), each with one
    // fragment per hit: a few words either side, the hit inside <b></b>,
    // the rest escaped for rich text.
    QMap<int, QStringList> search(const QString &word, int lastPage);

    // The boxes of word's hits on one page, in points, origin at the top left
    // of the page as it is shown (its crop box, turned by its /Rotate).
    QList<QRectF> rectangles(int pageNumber, const QString &word) const;

private:
    struct PageText {
        bool extracted = false;
        QString text;            // the page's words, joined as they read
        QList<int> wordStarts;   // offset of each word in text
        QList<int> wordEnds;
    };

    explicit TextSearch(std::unique_ptr<Poppler::Document> document);
    const PageText &pageText(int pageNumber);
    static QStringList fragments(const PageText &page, const QString &word);

    std::unique_ptr<Poppler::Document> m_document;
    std::vector<PageText> m_pages;
};
