#pragma once
// The rows of a CCITT group 4 image, decoded one after another by libtiff
// from the page's data wrapped in a TIFF made in memory, each handed out as
// 8-bit grey for the columns asked for. Rows are asked for in order, the
// same one again allowed: a bilevel page is never held whole as bytes.
// Anything libtiff warns or complains about while reading rows (data that
// ends early, a broken code) ends the rows: such data is the rasterizer's.

#include <QByteArray>
#include <QSize>

#include <tiffio.h>

#include <vector>

class CcittRows
{
public:
    // The largest image taken: a side of 65,535 pixels (as large as a
    // JPEG's), and 16 times the pixels of the largest render, a 1,200-dpi
    // A4 page and then some; a larger one is no scan of a page.
    static constexpr int MaxSide = 65535;
    static constexpr qint64 MaxPixels = 16 * 16'000'000LL;

    // Whether an image of pixels, coded in size bytes, is one this reads:
    // within the bounds above, and with at least a bit of data for every
    // row (the shortest a group 4 row can be coded in).
    static bool plausible(QSize pixels, qint64 size);

    // black and white: the grey a black and a white pixel of the scan
    // come out as, after the image's /BlackIs1 and /Decode.
    CcittRows(const char *data, qsizetype size, QSize pixels, int left, int right, uchar black, uchar white);
    ~CcittRows();
    CcittRows(const CcittRows &) = delete;
    CcittRows &operator=(const CcittRows &) = delete;

    // Row y's grey pixels from the left column asked for; null when the
    // data breaks before it, or libtiff objected to anything on the way.
    const uchar *row(int y);

private:
    static tmsize_t read(thandle_t handle, void *buffer, tmsize_t size);
    static tmsize_t write(thandle_t, void *, tmsize_t) { return 0; }
    static toff_t seek(thandle_t handle, toff_t offset, int whence);
    static int close(thandle_t) { return 0; }
    static toff_t fileSize(thandle_t handle);
    static int map(thandle_t handle, void **base, toff_t *size);
    static void unmap(thandle_t, void *, toff_t) {}

    QByteArray m_file;
    toff_t m_position = 0;
    TIFF *m_tiff = nullptr;
    int m_left, m_right;
    int m_current = -1;
    bool m_converted = false;
    // Set once the file is open: from then on any message is a failure.
    bool m_open = false;
    bool m_failed = false;
    uchar m_grey[256][8];
    std::vector<uchar> m_bits;
    std::vector<uchar> m_row;
};
