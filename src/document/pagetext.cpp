#include "document/pagetext.h"

#include <poppler-qt6.h>

#include <memory>

PageText PageText::extract(const QByteArray &pdf)
{
    PageText result;
    const std::unique_ptr<Poppler::Document> document(Poppler::Document::loadFromData(pdf));
    if (!document || document->isLocked() || document->numPages() < 1)
        return result;
    const std::unique_ptr<Poppler::Page> page(document->page(0));
    if (!page)
        return result;
    // The boxes come in reading order; a word without a next word ends its
    // line, which a screen reader hears as a pause.
    const std::vector<std::unique_ptr<Poppler::TextBox>> boxes = page->textList();
    for (const auto &box : boxes) {
        Word word;
        word.box = box->boundingBox();
        word.start = int(result.m_text.size());
        word.length = int(box->text().size());
        result.m_text += box->text();
        result.m_words.append(word);
        if (!box->nextWord())
            result.m_text += QLatin1Char('\n');
        else if (box->hasSpaceAfter())
            result.m_text += QLatin1Char(' ');
    }
    while (result.m_text.endsWith(QLatin1Char('\n')))
        result.m_text.chop(1);
    return result;
}

QPair<int, int> PageText::span(const QList<QRectF> &rectangles) const
{
    int start = -1;
    int end = -1;
    for (const Word &word : m_words) {
        for (const QRectF &r : rectangles) {
            if (!word.box.intersects(r))
                continue;
            if (start < 0 || word.start < start)
                start = word.start;
            end = std::max(end, word.start + word.length);
            break;
        }
    }
    return {start, end};
}
