#include "document/ccittrows.h"

#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstring>

bool CcittRows::plausible(QSize pixels, qint64 size)
{
    return pixels.width() > 0 && pixels.height() > 0 && pixels.width() <= MaxSide && pixels.height() <= MaxSide
        && qint64(pixels.width()) * pixels.height() <= MaxPixels && size > 0 && pixels.height() <= 8 * size;
}

CcittRows::CcittRows(const char *data, qsizetype size, QSize pixels, int left, int right, uchar black, uchar white)
    : m_left(left)
    , m_right(right)
{
    if (!plausible(pixels, size) || left < 0 || right < left || right >= pixels.width())
        return;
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
    // The decoder reports a broken row as a warning and goes on with the
    // next, white where the data ended; the rasterizer draws what the file
    // says instead. Once the file is open, every message sends the page
    // there. Nothing is printed.
    const auto failed = [](TIFF *, void *self, const char *, const char *, va_list) {
        auto *rows = static_cast<CcittRows *>(self);
        if (rows->m_open)
            rows->m_failed = true;
        return 1;
    };
    TIFFOpenOptionsSetErrorHandlerExtR(options, failed, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, failed, this);
    // libtiff's own buffers are a row's worth of runs and bits: a few
    // hundred KB for the widest image taken.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, 16 * 1024 * 1024);
    m_tiff = TIFFClientOpenExt("scan", "rm", this, &CcittRows::read, &CcittRows::write, &CcittRows::seek,
                               &CcittRows::close, &CcittRows::fileSize, &CcittRows::map, &CcittRows::unmap, options);
    TIFFOpenOptionsFree(options);
    m_open = true;
    if (m_tiff) {
        m_bits.resize(size_t(std::max<tmsize_t>(1, TIFFScanlineSize(m_tiff))));
        m_row.resize(size_t(right - left + 1));
    }
}

CcittRows::~CcittRows()
{
    if (m_tiff)
        TIFFClose(m_tiff);
}

const uchar *CcittRows::row(int y)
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

tmsize_t CcittRows::read(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *self = static_cast<CcittRows *>(handle);
    const tmsize_t n = std::clamp<tmsize_t>(tmsize_t(self->m_file.size()) - tmsize_t(self->m_position), 0, size);
    std::memcpy(buffer, self->m_file.constData() + self->m_position, size_t(n));
    self->m_position += toff_t(n);
    return n;
}

toff_t CcittRows::seek(thandle_t handle, toff_t offset, int whence)
{
    auto *self = static_cast<CcittRows *>(handle);
    const toff_t base = whence == SEEK_CUR ? self->m_position : whence == SEEK_END ? toff_t(self->m_file.size()) : 0;
    self->m_position = base + offset;
    return self->m_position;
}

toff_t CcittRows::fileSize(thandle_t handle)
{
    return toff_t(static_cast<CcittRows *>(handle)->m_file.size());
}

int CcittRows::map(thandle_t handle, void **base, toff_t *size)
{
    auto *self = static_cast<CcittRows *>(handle);
    *base = self->m_file.data();
    *size = toff_t(self->m_file.size());
    return 1;
}
