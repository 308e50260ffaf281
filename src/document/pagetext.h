#pragma once
// The words of a one-page PDF in reading order, as one text with the place
// of each word on the page, so that a screen reader, a braille display or a
// speech engine can be given the page and a highlighted word can be found in
// the text. Pure function, safe on any thread.

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

class PageText
{
public:
    struct Word
    {
        QRectF box; // in points, origin at the page's top-left corner
        int start = 0; // offset of the word in text()
        int length = 0;
    };

    // Page 1 of pdf; empty when pdf cannot be loaded or holds no text.
    static PageText extract(const QByteArray &pdf);

    QString text() const { return m_text; }
    const QList<Word> &words() const { return m_words; }
    bool isEmpty() const { return m_text.isEmpty(); }

    // The part of text() covered by the words that the rectangles (points,
    // page coordinates) touch: {start, end}, or {-1, -1} when none.
    QPair<int, int> span(const QList<QRectF> &rectangles) const;

private:
    QString m_text;
    QList<Word> m_words;
};
