#pragma once
// Which of a job's pages the reader kept in the print dialog. The dialog
// hands its range over in two ways: the "from ... to" spin boxes through
// the printer's range, and the "Pages" field and the page set (odd, even)
// as CUPS options that the scheduler would apply to the finished job. The
// viewer applies both to its own page list instead, so that every page it
// records is a page that goes on paper, and takes the two options out of
// what the queue is given. Numbers in the dialog count the job's pages in
// order, 1 for its first page, whatever their page numbers in the document.

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class QPrinter;

class PrintRange
{
public:
    PrintRange() = default;

    // Reads the printer's range and the dialog's CUPS options and removes
    // page-ranges and page-set from those options.
    static PrintRange take(QPrinter *printer);

    // The pages of pages (in their order, repeats kept) the range keeps.
    QList<int> apply(const QList<int> &pages) const;
    bool keepsAll() const { return !m_invalid && m_first == 0 && m_ranges.isEmpty() && m_parity == 0; }

    // "1-3,5" as CUPS writes page-ranges; false for anything else.
    static bool parseRanges(const QString &text, QList<std::pair<int, int>> *ranges);

    // The CUPS options the print dialog collected (name, value, name,
    // value, ...), kept by Qt's CUPS engine on the printer.
    static QStringList cupsOptions(const QPrinter *printer);
    static void setCupsOptions(QPrinter *printer, const QStringList &options);
    // The value of one of them; empty when not given.
    static QString cupsOption(const QPrinter *printer, const QString &name);

private:
    bool keeps(int position) const;

    int m_first = 0; // the spin boxes' range; 0: none
    int m_last = 0;
    QList<std::pair<int, int>> m_ranges;
    int m_parity = 0; // 1: odd positions, 2: even ones, 0: both
    bool m_invalid = false; // a range that keeps nothing
};
