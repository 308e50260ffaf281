#include "document/jpegregion.h"

#include "document/rendercontrol.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

// libjpeg's error manager with where its errors jump to, found from the
// manager's address.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

} // namespace

struct JpegRegion::Decoder {
    jpeg_decompress_struct info;
    JpegErrors errors;
    jpeg_progress_mgr progress;
    bool created = false;
    std::vector<unsigned char> line;
};

namespace {

void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors *>(info->err)->jump, 1);
}

// Broken or odd data shows as the decoder makes it, like the rasterizer's.
void jpegQuiet(j_common_ptr) {}

// Called between passes over the data and between rows of them: too many
// scans, or a render nobody wants any more, end the decode.
void jpegProgress(j_common_ptr common)
{
    const auto *info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number > JpegRegion::MaxScans || RenderControl::currentShouldStop())
        jpegFail(common);
}

} // namespace

JpegRegion::Header JpegRegion::inspect(const unsigned char *data, qint64 size)
{
    Header header;
    const auto be16 = [data](qint64 at) { return int(data[at]) << 8 | int(data[at + 1]); };
    qint64 at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xff) {
            ++at;
            continue;
        }
        const int marker = data[at + 1];
        if (marker == 0xff || marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            at += marker == 0xff ? 1 : 2;
            continue;
        }
        if (marker == 0xd9)
            break;
        const int length = be16(at + 2);
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc
            && at + 10 <= size && header.width == 0) {
            header.height = be16(at + 5);
            header.width = be16(at + 7);
            header.progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
            const int components = data[at + 9];
            int maxH = 1, maxV = 1;
            for (int c = 0; c < components && at + 12 + 3 * c <= size; ++c) {
                maxH = std::max(maxH, data[at + 11 + 3 * c] >> 4);
                maxV = std::max(maxV, data[at + 11 + 3 * c] & 15);
            }
            for (int c = 0; c < components && at + 12 + 3 * c <= size; ++c) {
                const int h = std::max(1, data[at + 11 + 3 * c] >> 4), v = std::max(1, data[at + 11 + 3 * c] & 15);
                const qint64 across = (qint64(header.width) * h / maxH + 7) / 8;
                const qint64 down = (qint64(header.height) * v / maxV + 7) / 8;
                header.coefficientBytes += across * down * qint64(sizeof(JBLOCK));
            }
        }
        at += 2 + length;
        if (marker == 0xda) {
            ++header.scans;
            // The scan's data, up to the next marker.
            while (at + 1 < size
                   && !(data[at] == 0xff && data[at + 1] != 0 && data[at + 1] != 0xff
                        && !(data[at + 1] >= 0xd0 && data[at + 1] <= 0xd7)))
                ++at;
        }
    }
    return header;
}

bool JpegRegion::isAbsurd(const unsigned char *data, qint64 size)
{
    const Header header = inspect(data, size);
    return header.scans > MaxScans || (header.progressive && header.coefficientBytes > 4 * qint64(MaxMemory))
        || qint64(header.width) * header.height > 256 * size;
}

JpegRegion::JpegRegion(const unsigned char *data, unsigned long size, int components, QSize expected,
                       int denominator, QRect wanted, const QList<double> &decode, int colorTransform)
    : m_decoder(std::make_unique<Decoder>())
    , m_components(components)
{
    std::memset(&m_decoder->info, 0, sizeof m_decoder->info);
    m_valid = (components == 1 || components == 3) && start(data, size, components, expected, denominator, wanted, colorTransform);
    if (!m_valid)
        finish();
    // A /Decode array maps each component linearly from [0, 1] to
    // [Dmin, Dmax], as the rasterizer reads the samples.
    if (decode.size() == 2 * components) {
        for (int c = 0; c < components; ++c) {
            const double low = decode.at(2 * c), high = decode.at(2 * c + 1);
            m_identity = m_identity && low == 0 && high == 1;
            for (int v = 0; v < 256; ++v)
                m_table[c][v] = static_cast<unsigned char>(
                    std::lround(std::clamp(low + v / 255.0 * (high - low), 0.0, 1.0) * 255));
        }
    }
}

JpegRegion::~JpegRegion()
{
    finish();
}

bool JpegRegion::isValid() const
{
    return m_valid;
}

// Only plain data in this frame: libjpeg's errors jump back into it.
bool JpegRegion::start(const unsigned char *data, unsigned long size, int components, QSize expected,
                       int denominator, QRect wanted, int colorTransform)
{
    Decoder *d = m_decoder.get();
    j_decompress_ptr info = &d->info;
    info->err = jpeg_std_error(&d->errors.manager);
    d->errors.manager.error_exit = jpegFail;
    d->errors.manager.output_message = jpegQuiet;
    if (setjmp(d->errors.jump))
        return false;
    d->created = true;
    jpeg_create_decompress(info);
    // Beyond this libjpeg would need a file to keep the image in, and it
    // has none: a whole-image buffer over the limit fails at once.
    info->mem->max_memory_to_use = MaxMemory;
    d->progress.progress_monitor = jpegProgress;
    info->progress = &d->progress;
    jpeg_mem_src(info, data, size);
    jpeg_read_header(info, TRUE);
    // The header must say what the page's image dictionary says.
    if (info->num_components != components || int(info->image_width) != expected.width()
        || int(info->image_height) != expected.height())
        return false;
    if (info->progressive_mode) {
        // Every coefficient of the whole image is kept between scans.
        qint64 coefficients = 0;
        for (int c = 0; c < info->num_components; ++c)
            coefficients += qint64(info->comp_info[c].width_in_blocks) * info->comp_info[c].height_in_blocks;
        if (coefficients * qint64(sizeof(JBLOCK)) > MaxMemory)
            return false;
    }
    if (components == 3 && colorTransform >= 0 && !info->saw_Adobe_marker)
        info->jpeg_color_space = colorTransform ? JCS_YCbCr : JCS_RGB;
    info->out_color_space = components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    info->scale_num = 1;
    info->scale_denom = unsigned(denominator);
    jpeg_start_decompress(info);
    const int fullWidth = int(info->output_width);
    const int fullHeight = int(info->output_height);
    const int left = std::clamp(wanted.left(), 0, fullWidth - 1);
    const int right = std::clamp(wanted.right(), left, fullWidth - 1);
    const int top = std::clamp(wanted.top(), 0, fullHeight - 1);
    const int bottom = std::clamp(wanted.bottom(), top, fullHeight - 1);
    if (top != wanted.top() || bottom != wanted.bottom() || right != wanted.right())
        return false;
    JDIMENSION x = JDIMENSION(left);
    JDIMENSION width = JDIMENSION(right - left + 1);
    if (x > 0 || int(width) < fullWidth)
        jpeg_crop_scanline(info, &x, &width);
    if (int(x) > wanted.left() || int(x + width) < wanted.right() + 1)
        return false;
    if (top > 0)
        jpeg_skip_scanlines(info, JDIMENSION(top));
    m_left = int(x);
    m_width = int(width);
    m_current = top - 1;
    m_last = bottom;
    d->line.resize(size_t(width) * (components == 1 ? 1 : 4));
    return true;
}

// As start, only plain data here.
bool JpegRegion::readRow()
{
    Decoder *d = m_decoder.get();
    if (setjmp(d->errors.jump))
        return false;
    JSAMPROW line = d->line.data();
    return jpeg_read_scanlines(&d->info, &line, 1) == 1;
}

void JpegRegion::finish()
{
    if (m_decoder && m_decoder->created) {
        // The rows below those wanted are not needed; nothing after them
        // is checked.
        jpeg_destroy_decompress(&m_decoder->info);
        m_decoder->created = false;
    }
}

const unsigned char *JpegRegion::row(int y)
{
    if (!m_valid || m_failed || y <= m_current - 1 || y > m_last)
        return nullptr;
    while (m_current < y) {
        // A render nobody wants any more stops between bands of rows.
        if ((m_current & 63) == 0 && RenderControl::currentShouldStop()) {
            m_failed = true;
            return nullptr;
        }
        if (!readRow()) {
            m_failed = true;
            return nullptr;
        }
        ++m_current;
        if (!m_identity) {
            unsigned char *p = m_decoder->line.data();
            if (m_components == 1) {
                for (int x = 0; x < m_width; ++x)
                    p[x] = m_table[0][p[x]];
            } else {
                // BGRA in memory; the components are R, G, B.
                for (int x = 0; x < m_width; ++x, p += 4) {
                    p[0] = m_table[2][p[0]];
                    p[1] = m_table[1][p[1]];
                    p[2] = m_table[0][p[2]];
                }
            }
        }
    }
    return m_decoder->line.data();
}
