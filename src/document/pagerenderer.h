#pragma once
// Turns the one-page PDF of a page into an image at a given resolution, or
// into the page's size in points; safe on any thread: a rasterizer document
// serves one render at a time, and the last few pages loaded are kept, so
// further tiles of a page start rendering at once. A page that is one JPEG
// covering it (the common scan) is decoded without the rasterizer.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSizeF>

#include <memory>

class RenderControl;

class PageRenderer
{
public:
    // Page 1 of pdf at dpi on both axes: 24-bit colour, or 1 bit per pixel
    // with the colour table black, white. A null image when pdf cannot be
    // loaded or rendered. Every render here keeps to RenderCap: a page too
    // large for it at dpi comes out at the largest resolution that fits.
    // Nor does a page that is nothing but images come out above their
    // resolution (nativeResolution): the image is smaller than asked then.
    static QImage generateImage(const QByteArray &pdf, double dpi, bool monochrome);

    // The part area of page 1 at dpi (in pixels of the whole page at that
    // resolution; a null area means the whole page), in the 32-bit format the
    // screen takes without converting, its colours inverted when asked: all
    // the work a page view needs happens on the calling worker thread. An
    // area larger than RenderCap allows gives a null image. The whole page
    // is held to nativeResolution as in generateImage; a part is not, the
    // caller asks for parts at a resolution it chose.
    static QImage renderArea(const QByteArray &pdf, double dpi, const QRect &area, bool inverted);

    // The same two, stopping early with a null image when control says so
    // (cancelled, or past its deadline).
    static QImage generateImageControlled(const QByteArray &pdf, double dpi, bool monochrome,
                                          const std::shared_ptr<RenderControl> &control);
    static QImage renderAreaControlled(const QByteArray &pdf, double dpi, const QRect &area, bool inverted,
                                       const std::shared_ptr<RenderControl> &control);

    // The resolution above which a render of page 1 adds no detail, as it
    // shows nothing but images (a scan): the densest image's. 0 when there
    // is no such bound (text or drawings on the page, or no page).
    static double nativeResolution(const QByteArray &pdf);

    // Page 1's crop box in points as the page is shown (width and height
    // swapped for a quarter turn); (-1, -1) when pdf cannot be loaded.
    static QSizeF pageSize(const QByteArray &pdf);
    // Page 1's own quarter turn (its /Rotate) in degrees clockwise: 0, 90,
    // 180 or 270; 0 when pdf cannot be loaded.
    static int pageRotation(const QByteArray &pdf);

    // Frees the pages kept loaded; called when no render runs any more.
    static void dropLoadedPages();

    // Tunes the C allocator so that large image buffers are reused instead
    // of being mapped afresh for every render; call once at start-up,
    // before any thread renders. Process-wide; a no-op off glibc.
    static void keepImageBuffersWarm();
};
