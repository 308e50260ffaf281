#pragma once
// The rows and columns a render needs of a page's JPEG, decoded by libjpeg
// at a reduced scale and handed out one row at a time, in order, as grey
// or as 32-bit BGRA. Nothing here is sized from the JPEG's header beyond a
// row: libjpeg's own memory is limited to MaxMemory (a progressive image
// whose coefficients need more fails at once) and its scans to MaxScans,
// so a few KB claiming a picture of 65,500 pixels square costs no more
// than a row of it. libjpeg's errors leave by a long jump into the method
// that called it, whose frame holds only plain data.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>

class JpegRegion
{
public:
    // As much as the largest render may take, 64 MB.
    static constexpr long MaxMemory = 64L * 1024 * 1024;
    // A progressive JPEG is written in some ten scans; thousands of empty
    // ones are a crafted file's, each costing a pass over the image.
    static constexpr int MaxScans = 64;

    // What a JPEG's markers claim, read without decoding anything.
    struct Header {
        int width = 0;
        int height = 0;
        bool progressive = false;
        int scans = 0;
        // Bytes of coefficients a progressive decode keeps for the whole
        // image.
        qint64 coefficientBytes = 0;
    };
    static Header inspect(const unsigned char *data, qint64 size);
    // Whether data of size bytes is a JPEG no decoder should be given:
    // more scans than MaxScans, coefficients beyond four times MaxMemory
    // (no page up to A3 at 600 dpi needs them), or more pixels than its
    // data could code (each 8 x 8 block takes two bits at the least).
    static bool isAbsurd(const unsigned char *data, qint64 size);

    // The JPEG in data must have components (1 grey, 3 RGB) and expected
    // pixels; wanted is in pixels of the image scaled down by denominator
    // (1, 2, 4 or 8). decode is the image's /Decode array (empty or two
    // numbers per component), applied to every row handed out.
    // colorTransform is the image's /ColorTransform (-1 when absent): for
    // three components, whether they are YCbCr, unless the JPEG's own
    // Adobe marker says, as the rasterizer reads it.
    JpegRegion(const unsigned char *data, unsigned long size, int components, QSize expected, int denominator,
               QRect wanted, const QList<double> &decode, int colorTransform = -1);
    ~JpegRegion();
    JpegRegion(const JpegRegion &) = delete;
    JpegRegion &operator=(const JpegRegion &) = delete;

    // Decoding could start: the header matched and the limits held.
    bool isValid() const;
    // The first column a row starts at (the decoder's block boundary, left
    // of or at the one wanted) and the columns in a row.
    int left() const { return m_left; }
    int width() const { return m_width; }

    // Row y of the scaled image, from left(); rows are asked for in order,
    // the same one again allowed. Null when the data fails before it or the
    // render the calling thread runs was told to stop.
    const unsigned char *row(int y);

private:
    struct Decoder;
    bool start(const unsigned char *data, unsigned long size, int components, QSize expected, int denominator,
               QRect wanted, int colorTransform);
    bool readRow();
    void finish();

    std::unique_ptr<Decoder> m_decoder;
    int m_left = 0;
    int m_width = 0;
    // The next row the decoder gives, and the one in the buffer.
    int m_next = 0;
    int m_current = -1;
    int m_last = -1;
    int m_components = 0;
    bool m_valid = false;
    bool m_failed = false;
    bool m_identity = true;
    unsigned char m_table[3][256];
};
