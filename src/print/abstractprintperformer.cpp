#include "print/abstractprintperformer.h"

AbstractPrintPerformer::AbstractPrintPerformer(QObject *parent)
    : QObject(parent)
{
}

void AbstractPrintPerformer::reportError(const QString &text)
{
    Q_EMIT error(text);
    Q_EMIT error();
}
