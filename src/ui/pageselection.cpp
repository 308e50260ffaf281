#include "ui/pageselection.h"

#include "document/document.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QSet>

QList<int> PageSelection::readablePages(const QAbstractItemView *thumbnails, const Document &document, bool *refused)
{
    QSet<int> selectedRows;
    if (thumbnails && thumbnails->selectionModel()) {
        for (const QModelIndex &index : thumbnails->selectionModel()->selectedIndexes())
            selectedRows.insert(index.row());
    }
    QList<int> pages;
    *refused = false;
    const int count = int(document.pagesCount());
    for (int page = 1; page <= count; ++page) {
        if (!selectedRows.contains(page - 1))
            continue;
        if (document.isPageReadable(page))
            pages << page;
        else
            *refused = true;
    }
    return pages;
}
