#pragma once
// One PDF file parsed once with qpdf and kept open: its page count, page
// sizes and information, and single pages copied out as one-page PDFs.
// Not thread-safe; the server uses it from its one thread.

#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>

class PdfDocument
{
public:
    ~PdfDocument();

    // Null, with the reason in *error, when the file is not a PDF qpdf can
    // read (damaged beyond repair, encrypted with a password, ...).
    static std::unique_ptr<PdfDocument> open(const QString &fileName, QString *error);

    int pageCount() const;
    // Crop boxes in points, width and height swapped for pages turned by 90
    // or 270 degrees: the size the page shows at.
    QList<QSizeF> pageSizes() const;
    QString title() const;
    QString author() const;

    // A self-contained PDF holding only page pageNumber (1-based); empty, with
    // *error set, when the page cannot be copied.
    QByteArray extractPage(int pageNumber, QString *error) const;

private:
    struct Private;
    explicit PdfDocument(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};
