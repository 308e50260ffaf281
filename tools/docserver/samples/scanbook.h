#pragma once
// Writes long scanned books for benchmarks: every page one picture of
// textured paper with lines of word-like marks, like a real scan: a grey or
// colour JPEG of a few hundred kilobytes (200 dpi) to a few megabytes
// (600 dpi), or a bilevel CCITT G4 image, so that a viewer paging through it
// pays what a scanned book costs.

#include <QString>

class ScanBook
{
public:
    static constexpr int DefaultPageCount = 1000;
    static constexpr int DefaultDpi = 200;

    enum class Kind { Grey, Colour, Bilevel };

    static QString title() { return QStringLiteral("A Scanned Ledger"); }
    // An A4 book of pageCount pages scanned at dpi (72 to 1200).
    static bool write(const QString &fileName, int pageCount, QString *error)
    {
        return write(fileName, pageCount, DefaultDpi, Kind::Grey, error);
    }
    static bool write(const QString &fileName, int pageCount, int dpi, Kind kind, QString *error);
};
