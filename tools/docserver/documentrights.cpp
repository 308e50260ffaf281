#include "docserver/documentrights.h"

#include <QtMath>

int DocumentRights::readablePages(int pageCount) const
{
    if (pageCount <= 0)
        return 0;
    const int pages = int(qCeil(pageCount * (qMin<quint32>(readLevel, 100) / 100.0)));
    return qBound(0, pages, pageCount);
}

QVariantMap DocumentRights::toVariantMap() const
{
    return {
        {QStringLiteral("readLevel"), QVariant::fromValue<quint32>(readLevel)},
        {QStringLiteral("printRight"), printRight},
        {QStringLiteral("printExRight"), printExRight},
        {QStringLiteral("downloadRight"), downloadRight},
        {QStringLiteral("maxOrderPages"), maxOrderPages},
    };
}

bool DocumentRights::operator==(const DocumentRights &other) const
{
    return readLevel == other.readLevel && printRight == other.printRight
        && printExRight == other.printExRight && downloadRight == other.downloadRight
        && maxOrderPages == other.maxOrderPages;
}
