#pragma once
// The pages a reader selected among the thumbnails.

#include <QList>

class Document;
class QAbstractItemView;

namespace PageSelection {

// The readable pages among the rows selected in a thumbnails view, in page
// order; *refused tells whether a selected page was not readable.
QList<int> readablePages(const QAbstractItemView *thumbnails, const Document &document, bool *refused);

} // namespace PageSelection
