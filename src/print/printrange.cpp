#include "print/printrange.h"

#include <QPrintEngine>
#include <QPrinter>

namespace {

// The property under which Qt's CUPS engine keeps the dialog's options.
const auto CupsOptionsProperty = QPrintEngine::PrintEnginePropertyKey(0xfe00);

} // namespace

QStringList PrintRange::cupsOptions(const QPrinter *printer)
{
    return printer->printEngine()->property(CupsOptionsProperty).toStringList();
}

void PrintRange::setCupsOptions(QPrinter *printer, const QStringList &options)
{
    printer->printEngine()->setProperty(CupsOptionsProperty, options);
}

QString PrintRange::cupsOption(const QPrinter *printer, const QString &name)
{
    const QStringList options = cupsOptions(printer);
    for (qsizetype i = 0; i + 1 < options.size(); i += 2)
        if (options.at(i) == name)
            return options.at(i + 1);
    return QString();
}

bool PrintRange::parseRanges(const QString &text, QList<std::pair<int, int>> *ranges)
{
    ranges->clear();
    for (const QString &item : text.split(QLatin1Char(','))) {
        const QStringList ends = item.trimmed().split(QLatin1Char('-'));
        if (ends.size() > 2)
            return false;
        bool ok = false;
        const int first = ends.first().toInt(&ok);
        if (!ok || first < 1)
            return false;
        int last = first;
        if (ends.size() == 2) {
            last = ends.last().toInt(&ok);
            if (!ok || last < first)
                return false;
        }
        ranges->append(std::make_pair(first, last));
    }
    return !ranges->isEmpty();
}

PrintRange PrintRange::take(QPrinter *printer)
{
    PrintRange range;
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        range.m_first = printer->fromPage();
        range.m_last = std::max(printer->fromPage(), printer->toPage());
    }
    QStringList kept;
    const QStringList options = cupsOptions(printer);
    for (qsizetype i = 0; i + 1 < options.size(); i += 2) {
        const QString &name = options.at(i);
        const QString &value = options.at(i + 1);
        if (name == QLatin1String("page-ranges")) {
            if (!parseRanges(value, &range.m_ranges))
                range.m_invalid = true;
        } else if (name == QLatin1String("page-set")) {
            range.m_parity = value == QLatin1String("odd") ? 1 : value == QLatin1String("even") ? 2 : 0;
        } else {
            kept << name << value;
        }
    }
    // The dialog wrote the page set for a job that would start at the
    // range's first page; counted from the job's first page, a range
    // starting on an even page has odd and even the other way round.
    if (range.m_first > 0 && range.m_first % 2 == 0 && range.m_parity != 0)
        range.m_parity = 3 - range.m_parity;
    if (kept.size() != options.size())
        setCupsOptions(printer, kept);
    return range;
}

bool PrintRange::keeps(int position) const
{
    if (m_invalid)
        return false;
    if (m_first > 0 && (position < m_first || position > m_last))
        return false;
    if (m_parity == 1 && position % 2 == 0)
        return false;
    if (m_parity == 2 && position % 2 == 1)
        return false;
    if (m_ranges.isEmpty())
        return true;
    for (const auto &range : m_ranges)
        if (position >= range.first && position <= range.second)
            return true;
    return false;
}

QList<int> PrintRange::apply(const QList<int> &pages) const
{
    QList<int> kept;
    for (qsizetype i = 0; i < pages.size(); ++i)
        if (keeps(int(i) + 1))
            kept << pages.at(i);
    return kept;
}
