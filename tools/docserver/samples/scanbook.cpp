#include "scanbook.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <array>
#include <exception>
#include <string>

namespace {

// A4 at 200 dpi, grey: what a reading room's book scanner delivers.
constexpr int Width = 1654;
constexpr int Height = 2339;
constexpr double PageWidth = 595.276;
constexpr double PageHeight = 841.89;
// Grain fields shared by the pages, each page taking one at an offset of
// its own: drawing fresh grain for every page would take minutes.
constexpr int GrainFields = 4;
constexpr int JpegQuality = 60;

QImage grainField(quint32 seed)
{
    QImage field(Width, Height, QImage::Format_Grayscale8);
    QRandomGenerator random(seed);
    for (int row = 0; row < Height; ++row) {
        uchar *line = field.scanLine(row);
        for (int column = 0; column < Width; column += 4) {
            // Faint grain, four values from one draw.
            quint32 bits = random.generate();
            for (int i = 0; i < 4 && column + i < Width; ++i, bits >>= 8) {
                line[column + i] = uchar(224 + (bits & 0x3));
            }
        }
    }
    // Now and then a speck of dust.
    for (int i = 0; i < 3000; ++i)
        field.scanLine(int(random.bounded(Height)))[random.bounded(Width)] = uchar(150 + random.bounded(50));
    return field;
}

QImage scannedPage(const std::array<QImage, GrainFields> &grain, int pageNumber)
{
    QRandomGenerator random(quint32(70000 + pageNumber));
    const QImage &field = grain.at(size_t(pageNumber % GrainFields));
    const int shift = int(random.bounded(Height));
    QImage page(Width, Height, QImage::Format_Grayscale8);
    for (int row = 0; row < Height; ++row) {
        // Paper darkening towards the edges, as a book lies on the glass.
        const uchar *source = field.constScanLine((row + shift) % Height);
        uchar *line = page.scanLine(row);
        const int rowEdge = qMin(row, Height - 1 - row);
        for (int column = 0; column < Width; ++column) {
            const int edge = qMin(rowEdge, qMin(column, Width - 1 - column));
            line[column] = uchar(qMax(0, source[column] - qMax(0, 60 - edge)));
        }
    }

    // Lines of word-like marks: letters of a stroke or two with now and then
    // an ascender or a descender, dark and slightly uneven like print.
    const int left = 150 + int(random.bounded(40));
    const int right = Width - 150 - int(random.bounded(40));
    const auto fill = [&page, &random](int x, int y, int w, int h) {
        for (int row = y; row < y + h; ++row) {
            uchar *line = page.scanLine(row);
            for (int column = x; column < x + w; ++column)
                line[column] = uchar(35 + random.bounded(25));
        }
    };
    for (int baseline = 220; baseline < Height - 260; baseline += 44) {
        if (random.bounded(9) == 0)
            continue; // a paragraph break
        int x = left + (random.bounded(6) == 0 ? 60 : 0);
        while (x < right - 20) {
            const int letters = 2 + int(random.bounded(9));
            for (int letter = 0; letter < letters && x < right - 14; ++letter) {
                const int shape = int(random.bounded(8));
                const int top = shape == 0 ? baseline - 30 : baseline - 18;
                const int bottom = shape == 1 ? baseline + 9 : baseline;
                fill(x, top, 3, bottom - top);
                if (shape > 3)
                    fill(x + 8, baseline - 18, 3, 18);
                if (shape % 3 == 0)
                    fill(x, baseline - 18, 11, 3);
                if (shape % 2 == 0)
                    fill(x, baseline - 3, 11, 3);
                x += 15;
            }
            x += 14 + int(random.bounded(8));
        }
    }

    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(QColor(40, 40, 40));
    painter.drawText(QRect(0, Height - 200, Width, 60), Qt::AlignCenter, QString::number(pageNumber));
    return page;
}

std::string jpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(JpegQuality);
    if (!writer.write(image))
        throw std::runtime_error(writer.errorString().toStdString());
    return bytes.toStdString();
}

} // namespace

bool ScanBook::write(const QString &fileName, int pageCount, QString *error)
{
    try {
        std::array<QImage, GrainFields> grain;
        for (int i = 0; i < GrainFields; ++i)
            grain.at(size_t(i)) = grainField(quint32(90000 + i));

        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper pages(pdf);
        const std::string contents = "q " + std::to_string(PageWidth) + " 0 0 " + std::to_string(PageHeight)
                                     + " 0 0 cm /Scan Do Q\n";
        for (int pageNumber = 1; pageNumber <= pageCount; ++pageNumber) {
            QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, jpeg(scannedPage(grain, pageNumber)));
            // The JPEG goes in as it is: the page carries DCT data like a
            // scanner's PDF, not pixels Qt's writer recompresses.
            image.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /Width "
                                                      + std::to_string(Width) + " /Height "
                                                      + std::to_string(Height)
                                                      + " /ColorSpace /DeviceGray /BitsPerComponent 8"
                                                        " /Filter /DCTDecode >>"));
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            xobjects.replaceKey("/Scan", image);
            resources.replaceKey("/XObject", xobjects);
            QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(
                                             QPDFObjectHandle::Rectangle(0, 0, PageWidth, PageHeight)));
            page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, contents));
            page.replaceKey("/Resources", resources);
            pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
        }
        QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
        info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title().toStdString()));
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString("Vellumo Project"));
        pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
        QPDFWriter writer(pdf, QFile::encodeName(fileName).constData());
        writer.setStaticID(true);
        writer.write();
    } catch (const std::exception &e) {
        *error = QStringLiteral("%1: %2").arg(fileName, QString::fromLocal8Bit(e.what()));
        return false;
    }
    return true;
}
