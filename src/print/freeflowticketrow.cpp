#include "print/freeflowticketrow.h"

#include <QStringList>

bool FreeFlowTicketRow::operator==(const FreeFlowTicketRow &other) const
{
    return productionMethod == other.productionMethod && orderNumber == other.orderNumber
        && fileName == other.fileName && title == other.title && partNumber == other.partNumber
        && filesJoinKey == other.filesJoinKey;
}

QString FreeFlowTicketRow::ticket(const QList<FreeFlowTicketRow> &rows, QChar separator, QChar replacement)
{
    if (replacement == separator)
        replacement = separator == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
    const auto field = [&](QString text) {
        for (QChar &c : text) {
            if (c == separator)
                c = replacement;
            else if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                c = QLatin1Char(' ');
        }
        return text;
    };

    QString text;
    const auto line = [&](const QStringList &fields) {
        text += fields.join(separator);
        text += QLatin1Char('\n');
    };
    line({QStringLiteral("#Production Method"), QStringLiteral("Order Number"), QStringLiteral("File Name"),
          QStringLiteral("Title"), QStringLiteral("Part Number"), QStringLiteral("Files Join Key")});
    line({QStringLiteral("#Column 1"), QStringLiteral("Column 2"), QStringLiteral("Column 3"),
          QStringLiteral("Column 4"), QStringLiteral("Column 5"), QStringLiteral("Column 8")});
    for (const FreeFlowTicketRow &row : rows) {
        line({field(row.productionMethod), QString::number(row.orderNumber), field(row.fileName), field(row.title),
              field(row.partNumber), field(row.filesJoinKey), QStringLiteral("end")});
    }
    return text;
}
