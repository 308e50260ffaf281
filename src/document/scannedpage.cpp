#include "document/scannedpage.h"

#include "document/rendercontrol.h"

#include "document/rendercap.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QRectF>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

namespace {

// The render this thread runs was cancelled or ran out of time.
bool renderStopped()
{
    const RenderControl *control = RenderControl::current();
    return control && control->shouldStop();
}

// Finds where a stream's raw data, piped through it, stands in the page's
// own bytes, comparing as it goes rather than taking a copy: a scan's
// megabytes then cost no allocation (and, on a fresh heap, no page faults)
// on the thread that asks. Data not found there as it is (an encrypted
// file) is kept as a copy.
class LocatingPipeline : public Pipeline
{
public:
    LocatingPipeline(const QByteArray &pdf, qsizetype from)
        : Pipeline("locate", nullptr)
        , m_pdf(pdf)
        , m_from(from)
    {
    }

    void write(unsigned char const *data, size_t length) override
    {
        if (length == 0)
            return;
        const QByteArrayView chunk(reinterpret_cast<const char *>(data), qsizetype(length));
        if (!m_copied && m_size == 0) {
            m_at = m_pdf.indexOf(chunk.first(std::min<qsizetype>(chunk.size(), 64)), m_from);
            if (m_at < 0)
                m_copied = true;
        }
        if (!m_copied
            && (m_at + m_size + chunk.size() > m_pdf.size()
                || std::memcmp(m_pdf.constData() + m_at + m_size, data, length) != 0)) {
            m_copy = m_pdf.mid(m_at, m_size);
            m_copied = true;
        }
        if (m_copied)
            m_copy.append(chunk);
        m_size += chunk.size();
    }
    void finish() override {}

    qsizetype size() const { return m_size; }
    // The data's offset in the page's bytes, or -1 when it is only in copy().
    qsizetype offset() const { return m_copied ? -1 : m_at; }
    QByteArray copy() const { return m_copy; }

private:
    const QByteArray &m_pdf;
    qsizetype m_from;
    qsizetype m_at = -1;
    qsizetype m_size = 0;
    bool m_copied = false;
    QByteArray m_copy;
};

// One image drawn by the content stream, with where it lands.
struct Placement {
    QPDFObjectHandle image;
    QTransform ctm; // the unit square to user space
    bool clipped = false;
    bool transparent = false;
};

double number(QPDFObjectHandle object, double fallback = 0)
{
    double value = fallback;
    if (!object.getValueAsNumber(value) || !std::isfinite(value))
        return fallback;
    return value;
}

QRectF rectangle(QPDFObjectHandle box)
{
    if (!box.isArray() || box.getArrayNItems() != 4)
        return QRectF();
    const double x1 = number(box.getArrayItem(0)), y1 = number(box.getArrayItem(1));
    const double x2 = number(box.getArrayItem(2)), y2 = number(box.getArrayItem(3));
    return QRectF(QPointF(std::min(x1, x2), std::min(y1, y2)), QPointF(std::max(x1, x2), std::max(y1, y2)));
}

// Default user space to the page as shown at 72 dpi, top left at the
// origin, turned as the rasterizer turns it.
QTransform userToPage(const QRectF &crop, int rotation)
{
    const double x1 = crop.left(), y1 = crop.top(), x2 = crop.right(), y2 = crop.bottom();
    switch (rotation) {
    case 90:
        return QTransform(0, 1, 1, 0, -y1, -x1);
    case 180:
        return QTransform(-1, 0, 0, 1, x2, -y1);
    case 270:
        return QTransform(0, -1, -1, 0, y2, x2);
    default:
        return QTransform(1, 0, 0, -1, -x1, y2);
    }
}

// Walks a page's content stream: the images it draws and whether anything
// else shows. Anything it does not understand counts as visible content,
// which only ever sends the page down the rasterizer's path.
class ContentWalker : public QPDFObjectHandle::ParserCallbacks
{
public:
    ContentWalker(std::map<std::string, QPDFObjectHandle> images, QPDFObjectHandle resources, const QRectF &page,
                  const QTransform &toPage)
        : m_images(std::move(images))
        , m_resources(resources)
        , m_page(page)
        , m_toPage(toPage)
    {
    }

    void handleObject(QPDFObjectHandle object) override
    {
        if (!object.isOperator()) {
            m_operands.push_back(object);
            return;
        }
        operate(object.getOperatorValue());
        m_operands.clear();
    }
    void handleEOF() override {}

    std::vector<Placement> placements;
    bool otherContent = false;

private:
    struct State {
        QTransform ctm;
        int textMode = 0;
        bool clipped = false;
        bool transparent = false;
    };

    void operate(const std::string &op)
    {
        if (op == "q") {
            m_stack.push_back(m_state);
        } else if (op == "Q") {
            if (!m_stack.empty()) {
                m_state = m_stack.back();
                m_stack.pop_back();
            }
        } else if (op == "cm") {
            if (m_operands.size() == 6) {
                const QTransform m(number(m_operands[0]), number(m_operands[1]), number(m_operands[2]),
                                   number(m_operands[3]), number(m_operands[4]), number(m_operands[5]));
                m_state.ctm = m * m_state.ctm;
            }
        } else if (op == "Tr") {
            if (m_operands.size() == 1)
                m_state.textMode = int(number(m_operands[0]));
        } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
            // Render mode 3 is the OCR layer a scanner lays over its image.
            if (m_state.textMode != 3)
                otherContent = true;
        } else if (op == "re") {
            if (m_operands.size() == 4)
                m_path.append(QRectF(number(m_operands[0]), number(m_operands[1]), number(m_operands[2]),
                                     number(m_operands[3]))
                                  .normalized());
            else
                m_pathOther = true;
        } else if (op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "h") {
            m_pathOther = true;
        } else if (op == "W" || op == "W*") {
            m_clipPending = true;
        } else if (op == "n" || op == "S" || op == "s" || op == "f" || op == "F" || op == "f*" || op == "B"
                   || op == "B*" || op == "b" || op == "b*") {
            if (op != "n")
                otherContent = true;
            if (m_clipPending && !clipCoversPage())
                m_state.clipped = true;
            m_clipPending = false;
            m_path.clear();
            m_pathOther = false;
        } else if (op == "sh" || op == "BI" || op == "d0" || op == "d1") {
            otherContent = true;
        } else if (op == "gs") {
            if (m_operands.size() == 1 && m_operands[0].isName() && !plainState(m_operands[0].getName()))
                m_state.transparent = true;
        } else if (op == "Do") {
            if (m_operands.size() != 1 || !m_operands[0].isName()) {
                otherContent = true;
                return;
            }
            const auto it = m_images.find(m_operands[0].getName());
            if (it == m_images.end()) {
                // A form or anything else: its insides are not looked into.
                otherContent = true;
                return;
            }
            placements.push_back({it->second, m_state.ctm, m_state.clipped, m_state.transparent});
        }
    }

    // A clip made of one rectangle that holds the whole page clips nothing.
    bool clipCoversPage()
    {
        if (m_pathOther || m_path.size() != 1)
            return false;
        const QRectF onPage = (m_state.ctm * m_toPage).mapRect(m_path.first());
        return onPage.adjusted(-0.5, -0.5, 0.5, 0.5).contains(m_page);
    }

    // An extended graphics state that changes nothing about how an opaque
    // image is painted.
    bool plainState(const std::string &name)
    {
        if (!m_resources.isDictionary())
            return false;
        QPDFObjectHandle states = m_resources.getKey("/ExtGState");
        if (!states.isDictionary())
            return false;
        QPDFObjectHandle state = states.getKey(name);
        if (!state.isDictionary())
            return false;
        for (const std::string &key : state.getKeys()) {
            QPDFObjectHandle value = state.getKey(key);
            if (key == "/Type" || key == "/LW" || key == "/LC" || key == "/LJ" || key == "/ML" || key == "/D"
                || key == "/RI" || key == "/OP" || key == "/op" || key == "/OPM" || key == "/FL" || key == "/SM"
                || key == "/SA" || key == "/AIS")
                continue;
            if ((key == "/CA" || key == "/ca") && number(value, 0) == 1)
                continue;
            if (key == "/SMask" && value.isName() && value.getName() == "/None")
                continue;
            if (key == "/BM" && value.isName() && (value.getName() == "/Normal" || value.getName() == "/Compatible"))
                continue;
            return false;
        }
        return true;
    }

    std::map<std::string, QPDFObjectHandle> m_images;
    QPDFObjectHandle m_resources;
    QRectF m_page;
    QTransform m_toPage;
    std::vector<QPDFObjectHandle> m_operands;
    std::vector<State> m_stack;
    State m_state;
    QList<QRectF> m_path;
    bool m_pathOther = false;
    bool m_clipPending = false;
};

QList<QByteArray> filterNames(QPDFObjectHandle filter)
{
    QList<QByteArray> names;
    if (filter.isName()) {
        names.append(QByteArray::fromStdString(filter.getName()).mid(1));
    } else if (filter.isArray()) {
        for (QPDFObjectHandle item : filter.getArrayAsVector())
            names.append(item.isName() ? QByteArray::fromStdString(item.getName()).mid(1) : QByteArray("?"));
    }
    return names;
}

QByteArray colourSpaceName(QPDFObjectHandle space)
{
    if (space.isName())
        return QByteArray::fromStdString(space.getName()).mid(1);
    if (space.isArray() && space.getArrayNItems() > 0 && space.getArrayItem(0).isName())
        return QByteArray::fromStdString(space.getArrayItem(0).getName()).mid(1);
    return space.isNull() ? QByteArray() : QByteArray("?");
}

// ---- The JPEG decoder --------------------------------------------------

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError *>(info->err)->jump, 1);
}

// Broken or odd data shows as the decoder makes it, like the rasterizer's.
void jpegQuiet(j_common_ptr) {}

// The rows and columns wanted (in pixels of the image scaled down by
// denominator) of the JPEG data, as grey or as 32-bit BGRA; the part
// decoded may start left of wanted, at the decoder's block boundary, and
// origin says where. Only plain C data lives in this frame, as the
// decoder's errors leave it by a long jump.
bool decodeJpeg(const unsigned char *data, unsigned long size, int components, QSize expected, int denominator,
                QRect wanted, QImage *out, QPoint *origin)
{
    jpeg_decompress_struct info;
    JpegError error;
    unsigned char *volatile buffer = nullptr;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    error.manager.output_message = jpegQuiet;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    if (info.num_components != components || int(info.image_width) != expected.width()
        || int(info.image_height) != expected.height()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    info.scale_num = 1;
    info.scale_denom = unsigned(denominator);
    jpeg_start_decompress(&info);
    const int fullWidth = int(info.output_width);
    const int fullHeight = int(info.output_height);
    const int left = std::clamp(wanted.left(), 0, fullWidth - 1);
    const int right = std::clamp(wanted.right(), left, fullWidth - 1);
    const int top = std::clamp(wanted.top(), 0, fullHeight - 1);
    const int bottom = std::clamp(wanted.bottom(), top, fullHeight - 1);
    JDIMENSION x = JDIMENSION(left);
    JDIMENSION width = JDIMENSION(right - left + 1);
    if (x > 0 || int(width) < fullWidth)
        jpeg_crop_scanline(&info, &x, &width);
    if (top > 0)
        jpeg_skip_scanlines(&info, JDIMENSION(top));
    const int rows = bottom - top + 1;
    const int pixelBytes = components == 1 ? 1 : 4;
    const size_t stride = (size_t(width) * pixelBytes + 3) & ~size_t(3);
    buffer = static_cast<unsigned char *>(std::malloc(stride * size_t(rows)));
    if (!buffer) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    for (int row = 0; row < rows;) {
        // A render nobody wants any more stops between bands of rows.
        if ((row & 63) == 0 && renderStopped()) {
            jpeg_abort_decompress(&info);
            jpeg_destroy_decompress(&info);
            std::free(buffer);
            buffer = nullptr;
            return false;
        }
        JSAMPROW line = buffer + stride * size_t(row);
        const JDIMENSION read = jpeg_read_scanlines(&info, &line, 1);
        if (read == 0)
            break;
        row += int(read);
    }
    // The rows below are not needed; nothing after them is checked.
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    *out = QImage(buffer, int(width), rows, qsizetype(stride),
                  components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB32, std::free, buffer);
    *origin = QPoint(int(x), top);
    return true;
}

// Applies a /Decode array: each component mapped linearly from [0, 1] to
// [Dmin, Dmax], as the rasterizer reads the samples.
void applyDecode(QImage &image, const QList<double> &decode, int components)
{
    if (decode.size() != 2 * components)
        return;
    bool identity = true;
    for (int c = 0; c < components; ++c)
        identity = identity && decode.at(2 * c) == 0 && decode.at(2 * c + 1) == 1;
    if (identity)
        return;
    unsigned char table[4][256];
    for (int c = 0; c < components; ++c) {
        const double low = decode.at(2 * c), high = decode.at(2 * c + 1);
        for (int v = 0; v < 256; ++v)
            table[c][v] = static_cast<unsigned char>(std::lround(std::clamp(low + v / 255.0 * (high - low), 0.0, 1.0) * 255));
    }
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        if (components == 1) {
            for (int x = 0; x < image.width(); ++x)
                line[x] = table[0][line[x]];
        } else {
            // BGRA in memory; the components are R, G, B.
            for (int x = 0; x < image.width(); ++x) {
                uchar *p = line + 4 * x;
                p[0] = table[2][p[0]];
                p[1] = table[1][p[1]];
                p[2] = table[0][p[2]];
            }
        }
    }
}

// The rows of a CCITT group 4 image, decoded one after another by libtiff
// from the page's data wrapped in a TIFF made in memory, each handed out as
// 8-bit grey for the columns asked for. Rows are asked for in order, the
// same one again allowed: a bilevel page is never held whole as bytes.
class CcittRows
{
public:
    // black and white: the grey a black and a white pixel of the scan
    // come out as, after the image's /BlackIs1 and /Decode.
    CcittRows(const char *data, qsizetype size, QSize pixels, int left, int right, uchar black, uchar white)
        : m_left(left)
        , m_right(right)
    {
        // Header, the data as the one strip, then the directory.
        const quint32 dataSize = quint32(size);
        const quint32 directoryAt = 8 + ((dataSize + 1) & ~quint32(1));
        struct Entry {
            quint16 tag, type;
            quint32 value;
        };
        constexpr quint16 Short = 3, Long = 4;
        const Entry entries[] = {
            {256, Long, quint32(pixels.width())}, {257, Long, quint32(pixels.height())},
            {258, Short, 1}, {259, Short, COMPRESSION_CCITTFAX4}, {262, Short, PHOTOMETRIC_MINISWHITE},
            {266, Short, FILLORDER_MSB2LSB}, {273, Long, 8}, {277, Short, 1},
            {278, Long, quint32(pixels.height())}, {279, Long, dataSize}, {293, Long, 0},
        };
        const int count = int(sizeof entries / sizeof entries[0]);
        m_file.resize(qsizetype(directoryAt) + 2 + 12 * count + 4, '\0');
        char *file = m_file.data();
        std::memcpy(file, "II", 2);
        qToLittleEndian<quint16>(42, file + 2);
        qToLittleEndian<quint32>(directoryAt, file + 4);
        std::memcpy(file + 8, data, size_t(size));
        char *at = file + directoryAt;
        qToLittleEndian<quint16>(quint16(count), at);
        at += 2;
        for (const Entry &e : entries) {
            qToLittleEndian<quint16>(e.tag, at);
            qToLittleEndian<quint16>(e.type, at + 2);
            qToLittleEndian<quint32>(1, at + 4);
            if (e.type == Short)
                qToLittleEndian<quint16>(quint16(e.value), at + 8);
            else
                qToLittleEndian<quint32>(e.value, at + 8);
            at += 12;
        }
        // Each byte of the scan as its eight grey pixels.
        for (int byte = 0; byte < 256; ++byte)
            for (int bit = 0; bit < 8; ++bit)
                m_grey[byte][bit] = (byte >> (7 - bit)) & 1 ? black : white;

        TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
        // The decoder reports a broken row and goes on with the next; such
        // data is the rasterizer's to deal with. Nothing is printed.
        const auto failed = [](TIFF *, void *self, const char *, const char *, va_list) {
            static_cast<CcittRows *>(self)->m_failed = true;
            return 1;
        };
        const auto quiet = [](TIFF *, void *, const char *, const char *, va_list) { return 1; };
        TIFFOpenOptionsSetErrorHandlerExtR(options, failed, this);
        TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
        m_tiff = TIFFClientOpenExt("scan", "rm", this, &CcittRows::read, &CcittRows::write, &CcittRows::seek,
                                   &CcittRows::close, &CcittRows::fileSize, &CcittRows::map, &CcittRows::unmap,
                                   options);
        TIFFOpenOptionsFree(options);
        if (m_tiff) {
            m_bits.resize(size_t(std::max<tmsize_t>(1, TIFFScanlineSize(m_tiff))));
            m_row.resize(size_t(right - left + 1));
        }
    }
    ~CcittRows()
    {
        if (m_tiff)
            TIFFClose(m_tiff);
    }
    CcittRows(const CcittRows &) = delete;
    CcittRows &operator=(const CcittRows &) = delete;

    // Row y's grey pixels from the left column asked for; null when the
    // data breaks before it.
    const uchar *row(int y)
    {
        if (!m_tiff || m_failed || y < m_current)
            return nullptr;
        while (m_current < y) {
            if (TIFFReadScanline(m_tiff, m_bits.data(), uint32_t(m_current + 1), 0) != 1 || m_failed)
                return nullptr;
            ++m_current;
            m_converted = false;
        }
        if (!m_converted) {
            const uchar *bits = m_bits.data();
            uchar *out = m_row.data();
            int x = m_left;
            for (; x <= m_right && (x & 7); ++x)
                *out++ = m_grey[bits[x >> 3]][x & 7];
            for (; x + 7 <= m_right; x += 8, out += 8)
                std::memcpy(out, m_grey[bits[x >> 3]], 8);
            for (; x <= m_right; ++x)
                *out++ = m_grey[bits[x >> 3]][x & 7];
            m_converted = true;
        }
        return m_row.data();
    }

private:
    static tmsize_t read(thandle_t handle, void *buffer, tmsize_t size)
    {
        auto *self = static_cast<CcittRows *>(handle);
        const tmsize_t n = std::clamp<tmsize_t>(tmsize_t(self->m_file.size()) - tmsize_t(self->m_position), 0, size);
        std::memcpy(buffer, self->m_file.constData() + self->m_position, size_t(n));
        self->m_position += toff_t(n);
        return n;
    }
    static tmsize_t write(thandle_t, void *, tmsize_t) { return 0; }
    static toff_t seek(thandle_t handle, toff_t offset, int whence)
    {
        auto *self = static_cast<CcittRows *>(handle);
        const toff_t base = whence == SEEK_CUR ? self->m_position : whence == SEEK_END ? toff_t(self->m_file.size()) : 0;
        self->m_position = base + offset;
        return self->m_position;
    }
    static int close(thandle_t) { return 0; }
    static toff_t fileSize(thandle_t handle) { return toff_t(static_cast<CcittRows *>(handle)->m_file.size()); }
    static int map(thandle_t handle, void **base, toff_t *size)
    {
        auto *self = static_cast<CcittRows *>(handle);
        *base = self->m_file.data();
        *size = toff_t(self->m_file.size());
        return 1;
    }
    static void unmap(thandle_t, void *, toff_t) {}

    QByteArray m_file;
    toff_t m_position = 0;
    TIFF *m_tiff = nullptr;
    int m_left, m_right;
    int m_current = -1;
    bool m_converted = false;
    bool m_failed = false;
    uchar m_grey[256][8];
    std::vector<uchar> m_bits;
    std::vector<uchar> m_row;
};

// The grey a sample of a 1-bit grey image shows after its /Decode array.
uchar bilevelGrey(bool one, const QList<double> &decode)
{
    const double low = decode.size() == 2 ? decode.at(0) : 0, high = decode.size() == 2 ? decode.at(1) : 1;
    return uchar(std::lround(std::clamp(low + (one ? 1.0 : 0.0) * (high - low), 0.0, 1.0) * 255));
}

} // namespace

ScannedPage ScannedPage::analyse(const QByteArray &pdf)
{
    ScannedPage result;
    if (pdf.isEmpty())
        return result;
    try {
        QPDF qpdf;
        qpdf.setSuppressWarnings(true);
        qpdf.processMemoryFile("page", pdf.constData(), size_t(pdf.size()));
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(qpdf).getAllPages();
        if (pages.empty())
            return result;
        QPDFPageObjectHelper page = pages.front();
        QPDFObjectHandle pageObject = page.getObjectHandle();

        const QRectF media = rectangle(page.getMediaBox());
        QRectF crop = rectangle(page.getCropBox()) & media;
        if (crop.isEmpty())
            crop = media;
        if (crop.isEmpty() || RenderCap::saneSize(crop.size()).width() < 0)
            return result;
        int rotation = int(number(page.getAttribute("/Rotate", false), 0)) % 360;
        if (rotation < 0)
            rotation += 360;
        const bool rotationKnown = rotation % 90 == 0;
        if (!rotationKnown)
            rotation = 0;
        result.m_rotation = rotation;
        result.m_pageSize = rotation % 180 ? crop.size().transposed() : crop.size();
        const QRectF shown(QPointF(0, 0), result.m_pageSize);
        const QTransform toPage = userToPage(crop, rotation);

        ContentWalker walker(page.getImages(), page.getAttribute("/Resources", false), shown, toPage);
        page.parseContents(&walker);
        result.m_valid = true;
        if (walker.otherContent || walker.placements.empty())
            return result;
        result.m_imagesOnly = true;

        double densest = 0;
        for (Placement &placement : walker.placements) {
            QPDFObjectHandle dict = placement.image.getDict();
            const double width = number(dict.getKey("/Width")), height = number(dict.getKey("/Height"));
            if (width < 1 || height < 1)
                continue;
            // Pixels to the unit square (first row at the top), to user
            // space, to the page as shown.
            const QTransform pixels =
                QTransform(1 / width, 0, 0, -1 / height, 0, 1) * placement.ctm * toPage;
            // Points on the page per image pixel along each of the image's
            // axes; the denser axis decides where they differ (a fax's 204
            // by 196 dpi), the other where they differ only by the scan's
            // rounding to whole pixels, or a page at the native resolution
            // would be a row longer than the scan.
            const double across = std::hypot(pixels.m11(), pixels.m12());
            const double down = std::hypot(pixels.m21(), pixels.m22());
            const bool square = std::abs(across - down) <= 0.01 * std::max(across, down);
            const double step = square ? std::max(across, down) : std::min(across, down);
            if (step > 0 && std::isfinite(step))
                densest = std::max(densest, 72 / step);
            if (walker.placements.size() != 1)
                continue;
            const QRectF covered = pixels.mapRect(QRectF(0, 0, width, height));
            result.m_singleImage = covered.adjusted(-1, -1, 1, 1).contains(shown);
            result.m_pixels = QSize(int(width), int(height));
            result.m_imageToPage = pixels;
            result.m_filters = filterNames(dict.getKey("/Filter"));
            result.m_colourSpace = colourSpaceName(dict.getKey("/ColorSpace"));
            result.m_bits = int(number(dict.getKey("/BitsPerComponent"), 0));
            QPDFObjectHandle decode = dict.getKey("/Decode");
            if (decode.isArray()) {
                for (QPDFObjectHandle item : decode.getArrayAsVector())
                    result.m_decode.append(number(item, 0));
            }
            QPDFObjectHandle imageMask = dict.getKey("/ImageMask");
            result.m_mask = (imageMask.isBool() && imageMask.getBoolValue()) || !dict.getKey("/Mask").isNull()
                || !dict.getKey("/SMask").isNull() || number(dict.getKey("/SMaskInData"), 0) != 0;

            // The fast path takes only what it renders as the rasterizer
            // does; the rest goes there.
            const bool axisAligned = (std::abs(pixels.m12()) < 1e-9 && std::abs(pixels.m21()) < 1e-9)
                || (std::abs(pixels.m11()) < 1e-9 && std::abs(pixels.m22()) < 1e-9);
            result.m_components = result.m_colourSpace == "DeviceGray" ? 1
                : result.m_colourSpace == "DeviceRGB"                 ? 3
                                                                      : 0;
            QPDFObjectHandle parms = dict.getKey("/DecodeParms");
            const bool plainParms = parms.isNull() || (parms.isDictionary() && parms.getKeys().empty());
            QPDFObjectHandle annotations = pageObject.getKey("/Annots");
            const bool noAnnotations = annotations.isNull() || (annotations.isArray() && annotations.getArrayNItems() == 0);
            const bool decodeUsable = result.m_decode.isEmpty() || result.m_decode.size() == 2 * result.m_components;
            // The rasterizer samples a turned or flipped image differently
            // in parts of the page: only an upright one takes the fast path.
            const bool upright = pixels.m11() > 0 && pixels.m22() > 0 && axisAligned;
            const bool jpeg = result.m_filters == QList<QByteArray>{"DCTDecode"} && result.m_bits == 8
                && result.m_components > 0 && plainParms;
            // Bilevel: group 4 only, as book scanners write it; group 3,
            // byte-aligned rows or end-of-line codes go to the rasterizer.
            const auto parm = [&parms](const char *key) {
                return parms.isDictionary() ? parms.getKey(key) : QPDFObjectHandle::newNull();
            };
            const auto flag = [&parm](const char *key) {
                QPDFObjectHandle value = parm(key);
                return value.isBool() && value.getBoolValue();
            };
            QPDFObjectHandle rows = parm("/Rows");
            const bool ccitt = result.m_filters == QList<QByteArray>{"CCITTFaxDecode"} && result.m_bits == 1
                && result.m_components == 1 && (parms.isNull() || parms.isDictionary()) && number(parm("/K"), 0) < 0
                && !flag("/EncodedByteAlign") && !flag("/EndOfLine") && number(parm("/Columns"), 1728) == width
                && (rows.isNull() || number(rows, 0) == height);
            result.m_ccitt = ccitt;
            result.m_blackIs1 = flag("/BlackIs1");
            if (result.m_singleImage && rotationKnown && upright && !placement.clipped && !placement.transparent
                && !result.m_mask && (jpeg || ccitt) && decodeUsable && noAnnotations
                && dict.getKey("/OC").isNull() && pageObject.getKey("/UserUnit").isNull()
                && pageObject.getKey("/Group").isNull()) {
                // Kept as a place in the page's bytes, which the caller
                // holds anyway, rather than as a second copy.
                const qsizetype from = std::max<qsizetype>(0, qsizetype(placement.image.getParsedOffset()));
                LocatingPipeline located(pdf, from);
                bool filtered = false;
                const bool piped = placement.image.pipeStreamData(&located, &filtered, 0, qpdf_dl_none, true);
                result.m_pdf = pdf;
                result.m_dataSize = located.size();
                if (located.offset() >= 0)
                    result.m_dataOffset = located.offset();
                else
                    result.m_dataCopy = located.copy();
                result.m_fastPath = piped && located.size() > 0;
            }
        }
        // A hair below, so that a whole page at this resolution, its sides
        // rounded up, never comes out a pixel wider than the scan.
        result.m_nativeDpi = densest * (1 - 1e-9);
    } catch (const std::exception &) {
        return ScannedPage();
    }
    return result;
}

ScannedPage ScannedPage::of(const QByteArray &pdf)
{
    // Two pages: the one in the page view and one a thumbnail or the next
    // page asked for in between. Each entry holds its bytes, so the same
    // address always means the same page.
    struct Entry {
        QByteArray pdf;
        ScannedPage page;
    };
    thread_local QList<Entry> recent;
    for (qsizetype i = 0; i < recent.size(); ++i) {
        if (recent.at(i).pdf.constData() == pdf.constData() && recent.at(i).pdf.size() == pdf.size()) {
            if (i > 0)
                recent.move(i, 0);
            return recent.first().page;
        }
    }
    ScannedPage page = analyse(pdf);
    if (pdf.isEmpty())
        return page;
    recent.prepend({pdf, page});
    if (recent.size() > 2)
        recent.removeLast();
    return page;
}

QImage ScannedPage::render(double dpi, const QRect &area) const
{
    if (!m_fastPath || !(dpi > 0) || !std::isfinite(dpi))
        return QImage();
    // The rasterizer's page is its size at dpi rounded to whole pixels.
    const double scale = dpi / 72;
    const auto side = [&](double points) { return int(std::max(1.0, std::min(std::round(points * scale), 1e9))); };
    const QSize pagePixels(side(m_pageSize.width()), side(m_pageSize.height()));
    const QRect target = area.isNull() ? QRect(QPoint(0, 0), pagePixels) : area;
    if (!RenderCap::allows(target.size()))
        return QImage();

    // Where the rasterizer puts the image: from the pixel its lower edge
    // falls in to the one after the pixel its upper edge falls in, its
    // samples scaled to that many pixels along the image's own axes,
    // then turned and flipped into place.
    const QTransform toOutput = m_imageToPage * QTransform::fromScale(scale, scale);
    const QRectF exact = toOutput.mapRect(QRectF(QPointF(0, 0), QSizeF(m_pixels)));
    if (!(exact.width() < 1e9 && exact.height() < 1e9))
        return QImage();
    const QRect placed(QPoint(int(std::floor(exact.left())), int(std::floor(exact.top()))),
                       QPoint(int(std::floor(exact.right())), int(std::floor(exact.bottom()))));
    const bool turned = std::abs(toOutput.m11()) < 1e-12;
    const bool flipRows = turned ? toOutput.m21() < 0 : toOutput.m22() < 0;
    const int scaledWidth = turned ? placed.height() : placed.width();
    const int scaledHeight = turned ? placed.width() : placed.height();

    QImage result(target.size(), QImage::Format_RGB32);
    if (result.isNull())
        return QImage();
    result.fill(Qt::white);
    const QRect drawn = placed & target;
    if (drawn.isEmpty())
        return result;

    // The scaled pixel each page pixel shows, along the page's two axes:
    // an upright image (rows down or up) is put in place as it is, any
    // other is sampled at each pixel's centre.
    const bool asIs = !turned && toOutput.m11() > 0;
    bool invertible = false;
    const QTransform fromOutput = toOutput.inverted(&invertible);
    if (!invertible)
        return QImage();
    const auto sample = [](double along, int samples, int pixels) {
        return std::clamp(int(std::floor(along / samples * pixels)), 0, pixels - 1);
    };
    std::vector<int> byX(size_t(drawn.width())), byY(size_t(drawn.height()));
    for (int x = drawn.left(); x <= drawn.right(); ++x) {
        int &index = byX[size_t(x - drawn.left())];
        if (asIs)
            index = x - placed.left();
        else if (!turned)
            index = sample(fromOutput.m11() * (x + 0.5) + fromOutput.dx(), m_pixels.width(), scaledWidth);
        else
            index = sample(fromOutput.m12() * (x + 0.5) + fromOutput.dy(), m_pixels.height(), scaledHeight);
    }
    for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
        int &index = byY[size_t(y - drawn.top())];
        if (asIs)
            index = flipRows ? scaledHeight - 1 - (y - placed.top()) : y - placed.top();
        else if (!turned)
            index = sample(fromOutput.m22() * (y + 0.5) + fromOutput.dy(), m_pixels.height(), scaledHeight);
        else
            index = sample(fromOutput.m21() * (y + 0.5) + fromOutput.dx(), m_pixels.width(), scaledWidth);
    }
    const auto [minX, maxX] = std::minmax_element(byX.begin(), byX.end());
    const auto [minY, maxY] = std::minmax_element(byY.begin(), byY.end());
    const int firstColumn = turned ? *minY : *minX, lastColumn = turned ? *maxY : *maxX;
    const int firstRow = turned ? *minX : *minY, lastRow = turned ? *maxX : *maxY;

    // The decoder shrinks by as much as still leaves two samples for each
    // scaled pixel (three at an eighth, where each sample is a whole
    // block's mean), give or take the rounding of the page to whole
    // pixels: its shrinking filters differently from the rasterizer's
    // means, and with fewer samples that shows.
    // A bilevel image is read at full resolution: its rows cost little to
    // decode, and shrinking bits by blocks would not average as the
    // rasterizer does.
    int denominator = 1;
    for (int next = 2; next <= 8 && !m_ccitt; next *= 2) {
        const int needed = next == 8 ? 3 : 2;
        if ((m_pixels.width() + next - 1) / next < needed * (scaledWidth - 1)
            || (m_pixels.height() + next - 1) / next < needed * (scaledHeight - 1))
            break;
        denominator = next;
    }

    // The image's pixels to scaled pixels along one axis, in the
    // rasterizer's even steps: each scaled pixel the mean of the image
    // pixels [from, to), or one image pixel repeated where it enlarges;
    // then in samples of the shrunk decode, each weighted by how many
    // image pixels of the span it stands for.
    struct Weight {
        int sample;
        int weight;
    };
    struct Span {
        int first; // index into the weights
        int count;
    };
    const auto spans = [denominator](int samples, int pixels, int first, int last, std::vector<Weight> &weights) {
        std::vector<Span> result;
        result.reserve(size_t(last - first + 1));
        for (int p = first; p <= last; ++p) {
            qint64 from, to;
            if (pixels <= samples) {
                const qint64 step = samples / pixels, rest = samples % pixels;
                from = p * step + (qint64(p) * rest) / pixels;
                to = std::max(from + 1, (p + 1) * step + (qint64(p + 1) * rest) / pixels);
            } else {
                // The image pixel whose run of scaled pixels holds p.
                const qint64 step = pixels / samples, rest = pixels % samples;
                qint64 low = 0, high = samples - 1;
                while (low < high) {
                    const qint64 mid = (low + high + 1) / 2;
                    if (mid * step + (mid * rest) / samples <= p)
                        low = mid;
                    else
                        high = mid - 1;
                }
                from = low;
                to = low + 1;
            }
            const Span span{int(weights.size()), 0};
            result.push_back(span);
            for (qint64 k = from / denominator; k * denominator < to; ++k) {
                const qint64 overlap = std::min(to, (k + 1) * denominator) - std::max(from, k * denominator);
                weights.push_back({int(k), int(overlap)});
                ++result.back().count;
            }
        }
        return result;
    };
    std::vector<Weight> columnWeights, rowWeights;
    const std::vector<Span> columns = spans(m_pixels.width(), scaledWidth, firstColumn, lastColumn, columnWeights);
    const std::vector<Span> rows = spans(m_pixels.height(), scaledHeight, firstRow, lastRow, rowWeights);
    const QRect wanted(QPoint(columnWeights.front().sample, rowWeights.front().sample),
                       QPoint(columnWeights.back().sample, rowWeights.back().sample));

    // The decoded samples a row at a time, in order: a JPEG's rows decoded
    // at once, a bilevel image's streamed.
    QImage decoded;
    QPoint origin;
    int decodedWidth = 0;
    std::function<const uchar *(int)> sampleRow;
    std::unique_ptr<CcittRows> bilevel;
    const char *data = m_dataCopy.isEmpty() ? m_pdf.constData() + m_dataOffset : m_dataCopy.constData();
    if (m_ccitt) {
        // A black pixel of the scan is a 0 sample unless /BlackIs1.
        bilevel = std::make_unique<CcittRows>(data, m_dataSize, m_pixels, wanted.left(), wanted.right(),
                                              bilevelGrey(m_blackIs1, m_decode), bilevelGrey(!m_blackIs1, m_decode));
        origin = QPoint(wanted.left(), 0);
        decodedWidth = wanted.width();
        sampleRow = [&bilevel](int y) { return bilevel->row(y); };
    } else {
        if (!decodeJpeg(reinterpret_cast<const unsigned char *>(data), static_cast<unsigned long>(m_dataSize),
                        m_components, m_pixels, denominator, wanted, &decoded, &origin))
            return QImage();
        if (origin.y() != wanted.top() || origin.x() > wanted.left()
            || decoded.width() + origin.x() < wanted.right() + 1 || decoded.height() < wanted.height())
            return QImage();
        applyDecode(decoded, m_decode, m_components);
        decodedWidth = decoded.width();
        sampleRow = [&decoded, &origin](int y) { return decoded.constScanLine(y - origin.y()); };
    }

    // The scaled pixels needed, each the weighted mean of its samples.
    const int scaledColumns = lastColumn - firstColumn + 1;
    const int scaledRows = lastRow - firstRow + 1;
    const int channels = m_components == 1 ? 1 : 3;
    std::vector<quint32> scaled(size_t(scaledColumns) * size_t(scaledRows));
    // A row's sums stay within 32 bits: their weights add up to the image
    // rows the scaled row spans, at most the 65,535 a JPEG can have, times
    // 255.
    std::vector<quint32> sums(size_t(decodedWidth) * size_t(channels));
    // Each mean is taken as a product with the reciprocal of its weights,
    // half a unit up: exact to the integer division, and a division per
    // pixel less.
    std::vector<double> columnReciprocal(static_cast<size_t>(scaledColumns));
    for (int c = 0; c < scaledColumns; ++c) {
        const Span &across = columns[size_t(c)];
        quint64 width = 0;
        for (int i = across.first; i < across.first + across.count; ++i)
            width += quint64(columnWeights[size_t(i)].weight);
        columnReciprocal[size_t(c)] = 1.0 / double(std::max<quint64>(1, width));
    }
    const auto mean = [](quint64 value, double reciprocal) { return quint32((double(value) + 0.5) * reciprocal); };
    for (int r = 0; r < scaledRows; ++r) {
        if ((r & 15) == 0 && renderStopped())
            return QImage();
        std::fill(sums.begin(), sums.end(), 0);
        const Span &down = rows[size_t(r)];
        quint64 height = 0;
        for (int i = down.first; i < down.first + down.count; ++i) {
            const Weight &w = rowWeights[size_t(i)];
            height += quint64(w.weight);
            const uchar *line = sampleRow(w.sample);
            if (!line)
                return QImage();
            const quint32 weight = quint32(w.weight);
            quint32 *sum = sums.data();
            if (channels == 1) {
                for (int x = 0; x < decodedWidth; ++x)
                    sum[x] += weight * line[x];
            } else {
                for (int x = 0; x < decodedWidth; ++x) {
                    // BGRA in memory.
                    sum[3 * x] += weight * line[4 * x + 2];
                    sum[3 * x + 1] += weight * line[4 * x + 1];
                    sum[3 * x + 2] += weight * line[4 * x];
                }
            }
        }
        const double rowReciprocal = 1.0 / double(std::max<quint64>(1, height));
        for (int c = 0; c < scaledColumns; ++c) {
            const Span &across = columns[size_t(c)];
            quint64 value[3] = {0, 0, 0};
            for (int i = across.first; i < across.first + across.count; ++i) {
                const Weight &w = columnWeights[size_t(i)];
                for (int k = 0; k < channels; ++k)
                    value[k] += quint64(w.weight) * sums[size_t((w.sample - origin.x()) * channels + k)];
            }
            const double reciprocal = columnReciprocal[size_t(c)] * rowReciprocal;
            quint32 pixel;
            if (channels == 1) {
                const quint32 v = mean(value[0], reciprocal);
                pixel = 0xff000000u | (v << 16) | (v << 8) | v;
            } else {
                pixel = 0xff000000u | mean(value[0], reciprocal) << 16 | mean(value[1], reciprocal) << 8
                    | mean(value[2], reciprocal);
            }
            scaled[size_t(r) * size_t(scaledColumns) + size_t(c)] = pixel;
        }
    }

    for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(result.scanLine(y - target.top()));
        const int atY = byY[size_t(y - drawn.top())];
        for (int x = drawn.left(); x <= drawn.right(); ++x) {
            const int atX = byX[size_t(x - drawn.left())];
            const int c = turned ? atY : atX, r = turned ? atX : atY;
            line[x - target.left()] = scaled[size_t(r - firstRow) * size_t(scaledColumns) + size_t(c - firstColumn)];
        }
    }
    return result;
}
