#pragma once
// The one limit on the pixels a page render may ask for. The page view, the
// thumbnails and printing size their renders through here, and the renderer
// itself holds every request to it, so no page, whatever size its PDF
// claims, becomes an image larger than this.

#include <QSize>
#include <QSizeF>

class RenderCap
{
public:
    // 16 million pixels, 64 MB at 32 bits: an A4 page at some 560 dpi, far
    // more than any screen shows at once or a printer render needs.
    static constexpr qint64 MaxPixels = 16'000'000;
    // A page side beyond this many points (some 350 metres) is no page's
    // size but a broken or crafted file's; such a size counts as unknown.
    static constexpr double MaxPageSide = 1'000'000;

    // points when it is a size a page can have: finite, positive, each side
    // at most MaxPageSide; otherwise (-1, -1), the "no size" mark.
    static QSizeF saneSize(const QSizeF &points);

    // The page's size in pixels at dpi, each side rounded up (and at least
    // one); an empty size when a side or dpi is not finite and positive.
    // Never overflows, whatever the inputs: a side too long for any image
    // stops at a quarter of the int range.
    static QSize pixelSize(const QSizeF &points, double dpi);

    // Whether an image of pixels may be rendered.
    static bool allows(const QSize &pixels, qint64 maxPixels = MaxPixels);

    // dpi, lowered as far as needed for the whole page to fit in maxPixels;
    // 0 when a side or dpi is not finite and positive.
    static double boundedDpi(const QSizeF &points, double dpi, qint64 maxPixels = MaxPixels);
};
