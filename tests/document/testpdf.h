#pragma once
// Small PDFs made on the fly for the document tests: pages of a given size
// in points with some text and a black bar, optionally turned with /Rotate.

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <memory>

namespace TestPdf {

// pages one-page-sized pages of width x height points, each saying "Page n"
// with a black bar across its upper left quarter.
inline QByteArray make(double width = 595, double height = 842, int pages = 1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (int p = 1; p <= pages; ++p) {
            if (p > 1)
                writer.newPage();
            painter.fillRect(QRectF(0, 0, width / 2, height / 8), Qt::black);
            painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
            painter.drawText(QPointF(width / 4, height / 2), QStringLiteral("Page %1 lorem ipsum").arg(p));
        }
    }
    return bytes;
}

// One A4 page filled with fill that says text, for tests that read the
// text or the colour back from printed output.
inline QByteArray a4Page(const QString &text, const QColor &fill = Qt::white)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    painter.fillRect(QRectF(0, 0, 595, 842), fill);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
    painter.drawText(QPointF(100, 100), text);
    painter.end();
    return bytes;
}

// The same document with /Rotate set to degrees on every page.
inline QByteArray rotated(const QByteArray &pdf, int degrees)
{
    QPDF document;
    document.processMemoryFile("page", pdf.constData(), size_t(pdf.size()));
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(document).getAllPages())
        page.rotatePage(degrees, false);
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.write();
    std::unique_ptr<Buffer> out(writer.getBuffer());
    return QByteArray(reinterpret_cast<const char *>(out->getBuffer()), qsizetype(out->getSize()));
}

// The same document with every page's media box set to width x height
// points (and no crop box), whatever PDF's usual limits say.
inline QByteArray withMediaBox(const QByteArray &pdf, double width, double height)
{
    QPDF document;
    document.processMemoryFile("page", pdf.constData(), size_t(pdf.size()));
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(document).getAllPages()) {
        QPDFObjectHandle object = page.getObjectHandle();
        object.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(0, 0, width, height)));
        object.removeKey("/CropBox");
    }
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.write();
    std::unique_ptr<Buffer> out(writer.getBuffer());
    return QByteArray(reinterpret_cast<const char *>(out->getBuffer()), qsizetype(out->getSize()));
}

} // namespace TestPdf
