#pragma once
// Writes a long scanned book for soak runs: every page one JPEG picture of
// textured grey paper with lines of word-like marks, a few hundred kilobytes
// like a real scan, so that a viewer paging through it pays what a scanned
// book costs.

#include <QString>

class ScanBook
{
public:
    static constexpr int DefaultPageCount = 1000;

    static QString title() { return QStringLiteral("A Scanned Ledger"); }
    static bool write(const QString &fileName, int pageCount, QString *error);
};
