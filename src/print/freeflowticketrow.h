#pragma once
// One data line of a FreeFlow job ticket, and the ticket's CSV text.

#include <QList>
#include <QString>

struct FreeFlowTicketRow
{
    QString productionMethod;
    int orderNumber = 1;
    QString fileName;
    QString title;
    QString partNumber;
    QString filesJoinKey = QStringLiteral("1");

    bool operator==(const FreeFlowTicketRow &other) const;

    // The whole ticket: two header lines, then one line per row ending in
    // "end". In every field, the file name included, the separator is
    // replaced by the replacement (or by the other of ';' and ',' when both
    // are equal) and line breaks by a space, so that no text can add a field
    // or a row. Lines end with "\n"; the caller writes the text in the
    // platform's line ends and encoding.
    static QString ticket(const QList<FreeFlowTicketRow> &rows, QChar separator = QLatin1Char(';'),
                          QChar replacement = QLatin1Char(','));
};
