#pragma once
// What one reader may do with one document: how much of it may be read, and
// whether it may be printed, printed to the extended targets, downloaded, and
// how many of its pages may be ordered from the basket.

#include <QVariantMap>

class DocumentRights
{
public:
    quint32 readLevel = 0; // percent of the document, from its first page
    bool printRight = false;
    bool printExRight = false;
    bool downloadRight = false;
    int maxOrderPages = 0;

    // The same rounding as the viewer, so both agree on the last readable
    // page: ceil(pages * readLevel / 100).
    int readablePages(int pageCount) const;
    bool mayOpen() const { return readLevel > 0; }

    // The "rights" map of the open answer.
    QVariantMap toVariantMap() const;

    bool operator==(const DocumentRights &other) const;
    bool operator!=(const DocumentRights &other) const { return !(*this == other); }
};
