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
#include <QTemporaryFile>

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <vector>

namespace {

// A4 as a reading room's book scanner delivers it.
constexpr double PageWidth = 595.276;
constexpr double PageHeight = 841.89;
// Grain fields shared by the pages, each page taking one at an offset of
// its own: drawing fresh grain for every page would take minutes.
constexpr int GrainFields = 4;
constexpr int JpegQuality = 60;
// Darker than this is ink on a bilevel scan; the paper, its darkened edges
// and the dust stay white.
constexpr int BilevelThreshold = 128;

// The page's geometry at one resolution: the marks are laid out in pixels
// of a 200-dpi scan and scaled from there.
struct Geometry
{
    explicit Geometry(int dpi)
        : scale(dpi / 200.0)
        , width(qRound(PageWidth / 72 * dpi))
        , height(qRound(PageHeight / 72 * dpi))
    {
    }
    int operator()(double pixelsAt200) const { return std::max(1, qRound(pixelsAt200 * scale)); }
    double scale;
    int width;
    int height;
};

QImage grainField(const Geometry &g, quint32 seed)
{
    QImage field(g.width, g.height, QImage::Format_Grayscale8);
    QRandomGenerator random(seed);
    for (int row = 0; row < g.height; ++row) {
        uchar *line = field.scanLine(row);
        for (int column = 0; column < g.width; column += 4) {
            // Faint grain, four values from one draw.
            quint32 bits = random.generate();
            for (int i = 0; i < 4 && column + i < g.width; ++i, bits >>= 8) {
                line[column + i] = uchar(224 + (bits & 0x3));
            }
        }
    }
    // Now and then a speck of dust.
    const int specks = int(3000 * g.scale * g.scale);
    for (int i = 0; i < specks; ++i)
        field.scanLine(int(random.bounded(g.height)))[random.bounded(g.width)] = uchar(150 + random.bounded(50));
    return field;
}

QImage scannedPage(const Geometry &g, const std::array<QImage, GrainFields> &grain, int pageNumber)
{
    QRandomGenerator random(quint32(70000 + pageNumber));
    const QImage &field = grain.at(size_t(pageNumber % GrainFields));
    const int shift = int(random.bounded(g.height));
    const int darkening = g(60);
    QImage page(g.width, g.height, QImage::Format_Grayscale8);
    for (int row = 0; row < g.height; ++row) {
        // Paper darkening towards the edges, as a book lies on the glass.
        const uchar *source = field.constScanLine((row + shift) % g.height);
        uchar *line = page.scanLine(row);
        const int rowEdge = qMin(row, g.height - 1 - row);
        for (int column = 0; column < g.width; ++column) {
            const int edge = qMin(rowEdge, qMin(column, g.width - 1 - column));
            line[column] = uchar(qMax(0, source[column] - qMax(0, darkening - edge) * 60 / darkening));
        }
    }

    // Lines of word-like marks: letters of a stroke or two with now and then
    // an ascender or a descender, dark and slightly uneven like print.
    const int left = g(150 + int(random.bounded(40)));
    const int right = g.width - g(150 + int(random.bounded(40)));
    const auto fill = [&page, &random](int x, int y, int w, int h) {
        for (int row = y; row < y + h; ++row) {
            uchar *line = page.scanLine(row);
            for (int column = x; column < x + w; ++column)
                line[column] = uchar(35 + random.bounded(25));
        }
    };
    for (int line = 220; line < 2339 - 260; line += 44) {
        if (random.bounded(9) == 0)
            continue; // a paragraph break
        const int baseline = g(line);
        int x = left + (random.bounded(6) == 0 ? g(60) : 0);
        while (x < right - g(20)) {
            const int letters = 2 + int(random.bounded(9));
            for (int letter = 0; letter < letters && x < right - g(14); ++letter) {
                const int shape = int(random.bounded(8));
                const int top = shape == 0 ? baseline - g(30) : baseline - g(18);
                const int bottom = shape == 1 ? baseline + g(9) : baseline;
                fill(x, top, g(3), bottom - top);
                if (shape > 3)
                    fill(x + g(8), baseline - g(18), g(3), g(18));
                if (shape % 3 == 0)
                    fill(x, baseline - g(18), g(11), g(3));
                if (shape % 2 == 0)
                    fill(x, baseline - g(3), g(11), g(3));
                x += g(15);
            }
            x += g(14 + int(random.bounded(8)));
        }
    }

    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(g(40));
    painter.setFont(font);
    painter.setPen(QColor(40, 40, 40));
    painter.drawText(QRect(0, g.height - g(200), g.width, g(60)), Qt::AlignCenter, QString::number(pageNumber));
    return page;
}

// The grey scan on yellowed paper with the library's blue stamp in the
// margin, as a colour scanner sees an old book.
QImage colourPage(const Geometry &g, const QImage &grey, int pageNumber)
{
    QImage page(grey.size(), QImage::Format_RGB888);
    for (int row = 0; row < grey.height(); ++row) {
        const uchar *source = grey.constScanLine(row);
        uchar *line = page.scanLine(row);
        for (int column = 0; column < grey.width(); ++column) {
            const int v = source[column];
            line[3 * column] = uchar(std::min(255, v * 106 / 100));
            line[3 * column + 1] = uchar(v);
            line[3 * column + 2] = uchar(v * 82 / 100);
        }
    }
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(40, 60, 160, 200));
    pen.setWidth(g(6));
    painter.setPen(pen);
    const QRect stamp(g.width - g(330), g.height - g(330 + (pageNumber % 5) * 20), g(180), g(180));
    painter.drawEllipse(stamp);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(g(28));
    painter.setFont(font);
    painter.drawText(stamp, Qt::AlignCenter, QStringLiteral("LIBRARY"));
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

// The grey scan cut at a threshold and compressed as a fax machine and a
// bilevel book scanner do (CCITT group 4), by libtiff into a one-strip TIFF
// whose strip is the stream a PDF carries.
std::string ccittG4(const QImage &grey)
{
    QTemporaryFile file;
    if (!file.open())
        throw std::runtime_error("no temporary file for the bilevel page");
    const QByteArray name = QFile::encodeName(file.fileName());
    const int width = grey.width();
    const int height = grey.height();
    TIFF *tiff = TIFFOpen(name.constData(), "w");
    if (!tiff)
        throw std::runtime_error("libtiff cannot write the bilevel page");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    // Set bits are black, as the fax coding has them.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
    TIFFSetField(tiff, TIFFTAG_FILLORDER, uint16_t(FILLORDER_MSB2LSB));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX4));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    std::vector<uint8_t> bits(size_t((width + 7) / 8));
    bool written = true;
    for (int row = 0; row < height && written; ++row) {
        std::fill(bits.begin(), bits.end(), uint8_t(0));
        const uchar *line = grey.constScanLine(row);
        for (int column = 0; column < width; ++column)
            if (line[column] < BilevelThreshold)
                bits[size_t(column / 8)] |= uint8_t(0x80 >> (column % 8));
        written = TIFFWriteScanline(tiff, bits.data(), uint32_t(row), 0) == 1;
    }
    TIFFClose(tiff);
    if (!written)
        throw std::runtime_error("libtiff could not compress the bilevel page");

    tiff = TIFFOpen(name.constData(), "r");
    if (!tiff)
        throw std::runtime_error("libtiff cannot read the bilevel page back");
    std::string strip;
    const tmsize_t size = TIFFNumberOfStrips(tiff) == 1 ? TIFFRawStripSize(tiff, 0) : -1;
    if (size > 0) {
        strip.resize(size_t(size));
        if (TIFFReadRawStrip(tiff, 0, strip.data(), size) != size)
            strip.clear();
    }
    TIFFClose(tiff);
    if (strip.empty())
        throw std::runtime_error("libtiff gave no group 4 strip for the bilevel page");
    return strip;
}

} // namespace

bool ScanBook::write(const QString &fileName, int pageCount, int dpi, Kind kind, QString *error)
{
    if (dpi < 72 || dpi > 1200) {
        *error = QStringLiteral("%1: a scan at %2 dpi is not made").arg(fileName).arg(dpi);
        return false;
    }
    try {
        const Geometry g(dpi);
        std::array<QImage, GrainFields> grain;
        for (int i = 0; i < GrainFields; ++i)
            grain.at(size_t(i)) = grainField(g, quint32(90000 + i));

        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper pages(pdf);
        const std::string contents = "q " + std::to_string(PageWidth) + " 0 0 " + std::to_string(PageHeight)
                                     + " 0 0 cm /Scan Do Q\n";
        const std::string size = " /Width " + std::to_string(g.width) + " /Height " + std::to_string(g.height);
        for (int pageNumber = 1; pageNumber <= pageCount; ++pageNumber) {
            const QImage grey = scannedPage(g, grain, pageNumber);
            // The compressed picture goes in as it is: the page carries DCT
            // or fax data like a scanner's PDF, not pixels a writer
            // recompresses.
            QPDFObjectHandle image;
            switch (kind) {
            case Kind::Grey:
                image = QPDFObjectHandle::newStream(&pdf, jpeg(grey));
                image.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image" + size
                                                          + " /ColorSpace /DeviceGray /BitsPerComponent 8"
                                                            " /Filter /DCTDecode >>"));
                break;
            case Kind::Colour:
                image = QPDFObjectHandle::newStream(&pdf, jpeg(colourPage(g, grey, pageNumber)));
                image.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image" + size
                                                          + " /ColorSpace /DeviceRGB /BitsPerComponent 8"
                                                            " /Filter /DCTDecode >>"));
                break;
            case Kind::Bilevel:
                image = QPDFObjectHandle::newStream(&pdf, ccittG4(grey));
                image.replaceDict(QPDFObjectHandle::parse(
                    "<< /Type /XObject /Subtype /Image" + size
                    + " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode"
                      " /DecodeParms << /K -1 /Columns "
                    + std::to_string(g.width) + " /Rows " + std::to_string(g.height) + " >> >>"));
                break;
            }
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
