#include "docserver/pdfdocument.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>
#include <QtMath>

#include <exception>
#include <vector>

struct PdfDocument::Private {
    std::unique_ptr<QPDF> pdf;
    std::vector<QPDFPageObjectHelper> pages;
    QList<QSizeF> sizes;
    QString title;
    QString author;
};

namespace {

QString infoText(QPDF &pdf, const char *key)
{
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    if (!info.isDictionary())
        return {};
    QPDFObjectHandle value = info.getKey(key);
    return value.isString() ? QString::fromStdString(value.getUTF8Value()).trimmed() : QString();
}

QSizeF shownSize(QPDFPageObjectHelper &page)
{
    QPDFObjectHandle box = page.getCropBox();
    if (!box.isRectangle())
        box = page.getMediaBox();
    if (!box.isRectangle())
        return QSizeF(-1, -1);
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    QSizeF size(qAbs(r.urx - r.llx), qAbs(r.ury - r.lly));
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    const int degrees = rotate.isInteger() ? int(((rotate.getIntValue() % 360) + 360) % 360) : 0;
    if (degrees == 90 || degrees == 270)
        size.transpose();
    return size;
}

} // namespace

PdfDocument::PdfDocument(std::unique_ptr<Private> data)
    : d(std::move(data))
{
}

PdfDocument::~PdfDocument() = default;

std::unique_ptr<PdfDocument> PdfDocument::open(const QString &fileName, QString *error)
{
    auto d = std::make_unique<Private>();
    try {
        d->pdf = std::make_unique<QPDF>();
        d->pdf->setSuppressWarnings(true);
        d->pdf->processFile(QFile::encodeName(fileName).constData());
        // Pages inherit /Rotate, boxes and resources from the page tree; a
        // page copied out alone must carry its own.
        d->pdf->pushInheritedAttributesToPage();
        d->pages = QPDFPageDocumentHelper(*d->pdf).getAllPages();
        if (d->pages.empty()) {
            *error = QStringLiteral("the PDF has no pages");
            return nullptr;
        }
        for (QPDFPageObjectHelper &page : d->pages)
            d->sizes.append(shownSize(page));
        d->title = infoText(*d->pdf, "/Title");
        d->author = infoText(*d->pdf, "/Author");
    } catch (const std::exception &e) {
        *error = QString::fromLocal8Bit(e.what());
        return nullptr;
    }
    return std::unique_ptr<PdfDocument>(new PdfDocument(std::move(d)));
}

int PdfDocument::pageCount() const
{
    return int(d->pages.size());
}

QList<QSizeF> PdfDocument::pageSizes() const
{
    return d->sizes;
}

QString PdfDocument::title() const
{
    return d->title;
}

QString PdfDocument::author() const
{
    return d->author;
}

QByteArray PdfDocument::extractPage(int pageNumber, QString *error) const
{
    if (pageNumber < 1 || pageNumber > pageCount()) {
        *error = QStringLiteral("no page %1").arg(pageNumber);
        return {};
    }
    try {
        QPDF out;
        out.emptyPDF();
        // Copies the page and everything it refers to (fonts, images) from
        // the parsed source; the source is not read from disk again.
        QPDFPageDocumentHelper(out).addPage(d->pages[size_t(pageNumber - 1)], false);
        QPDFWriter writer(out);
        writer.setOutputMemory();
        // Streams go out as they are stored: decoding and compressing them
        // again would cost most of the split and change nothing for a reader.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setStreamDataMode(qpdf_s_preserve);
        writer.write();
        std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()),
                          qsizetype(buffer->getSize()));
    } catch (const std::exception &e) {
        *error = QString::fromLocal8Bit(e.what());
        return {};
    }
}
