#pragma once
// What a one-page PDF shows when its page is a picture, as a scanner makes
// it: the images its content draws and where, whether anything else is
// visible (OCR text drawn invisibly is not), and the page's own turn. From
// it follow the page's native resolution, above which no render adds
// anything, and, for the common scan of one JPEG covering the page, a
// render that decodes only the pixels it needs at a reduced scale instead
// of the whole image. Pure functions of the page's bytes, safe on any
// thread.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QTransform>

class ScannedPage
{
public:
    // Analyses page 1 of pdf; an invalid result when pdf cannot be read.
    static ScannedPage analyse(const QByteArray &pdf);
    // The same, remembered for the last few pages this thread asked about:
    // the tiles of a page are rendered one after another from the same
    // bytes, and each would otherwise parse the page again.
    static ScannedPage of(const QByteArray &pdf);

    bool isValid() const { return m_valid; }
    // Nothing but images is visible on the page (invisible text allowed)
    // and there is at least one.
    bool isImagesOnly() const { return m_imagesOnly; }
    // Exactly one image, and it covers the whole page as shown.
    bool isSingleImage() const { return m_singleImage; }
    // Resolution in dots per inch of the page as shown above which a render
    // only enlarges the page's images: the densest image's, on its denser
    // axis. 0 when the page shows anything but images (text and lines gain
    // sharpness at any resolution) or nothing at all.
    double nativeDpi() const { return m_nativeDpi; }
    // dpi, lowered to the native resolution when it is above it.
    double limitedDpi(double dpi) const { return m_nativeDpi > 0 && dpi > m_nativeDpi ? m_nativeDpi : dpi; }

    // The page's crop box in points as shown, and its /Rotate (0, 90, 180
    // or 270).
    QSizeF pageSize() const { return m_pageSize; }
    int rotation() const { return m_rotation; }

    // The single image's properties (isSingleImage()).
    QSize pixelSize() const { return m_pixels; }
    // Its filters in order, without the leading slash ("DCTDecode").
    QList<QByteArray> filters() const { return m_filters; }
    // "DeviceGray", "DeviceRGB", "DeviceCMYK", or the family of any other
    // colour space ("ICCBased", "Indexed", ...); empty when absent.
    QByteArray colourSpace() const { return m_colourSpace; }
    int bitsPerComponent() const { return m_bits; }
    // The /Decode array; empty when the image has none.
    QList<double> decode() const { return m_decode; }
    // An image mask, a /Mask or a /SMask (or alpha in the JPEG 2000 data).
    bool hasMask() const { return m_mask; }
    // From the image's pixels (origin top left, one unit per pixel) to the
    // page as shown at 72 dpi (origin top left, one unit per point).
    QTransform imageToPage() const { return m_imageToPage; }

    // The part area of the page at dpi (pixels of the whole page at that
    // resolution; a null area is the whole page) in QImage::Format_RGB32,
    // decoded straight from the page's JPEG at the smallest scale that
    // still has a pixel for every pixel asked for, or from its bilevel
    // CCITT group 4 image row by row. A null image when the page is not
    // one plain JPEG in grey or RGB, or one group 4 image, that this
    // renders as the rasterizer would (masks, other colour spaces or
    // filters, clipping, transparency, annotations: all left to the
    // rasterizer), or when the image's data is broken.
    QImage render(double dpi, const QRect &area = QRect()) const;
    // Whether render() can give an image at all.
    bool hasFastPath() const { return m_fastPath; }
    // The page's image claims more than any decoder should be asked for:
    // a JPEG of thousands of scans or with more pixels than its data can
    // code, a bilevel image taller than its data or larger than any page's
    // scan. The rasterizer would spend minutes or gigabytes on it (within
    // one image it cannot be stopped); the page is not shown at all.
    bool isRefused() const { return m_refused; }

private:
    bool m_valid = false;
    bool m_imagesOnly = false;
    bool m_singleImage = false;
    bool m_fastPath = false;
    bool m_refused = false;
    bool m_mask = false;
    // The image is CCITT group 4 rather than JPEG, and its /BlackIs1.
    bool m_ccitt = false;
    bool m_blackIs1 = false;
    // The JPEG's /ColorTransform, -1 when its parameters give none.
    int m_colorTransform = -1;
    double m_nativeDpi = 0;
    int m_rotation = 0;
    int m_bits = 0;
    int m_components = 0;
    QSizeF m_pageSize;
    QSize m_pixels;
    QList<QByteArray> m_filters;
    QByteArray m_colourSpace;
    QList<double> m_decode;
    QTransform m_imageToPage;
    // The page's bytes, and where in them the image's JPEG or CCITT data
    // lies (a copy of it when it cannot be found there as it is, in an
    // encrypted file).
    QByteArray m_pdf;
    QByteArray m_dataCopy;
    qsizetype m_dataOffset = 0;
    qsizetype m_dataSize = 0;
};
