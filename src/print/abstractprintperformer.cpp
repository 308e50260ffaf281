#include "print/abstractprintperformer.h"

AbstractPrintPerformer::AbstractPrintPerformer(QObject *parent)
    : QObject(parent)
{
}

QString AbstractPrintPerformer::shopFileName(const QString &name)
{
    QString cleaned = name;
    for (QChar &c : cleaned) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
            || c == QLatin1Char(';') || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            c = QLatin1Char('_');
    }
    if (cleaned.startsWith(QLatin1Char('.')))
        cleaned[0] = QLatin1Char('_');
    return cleaned;
}

void AbstractPrintPerformer::reportError(const QString &text)
{
    Q_EMIT error(text);
    Q_EMIT error();
}
