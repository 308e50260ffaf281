#include "document/pagerenderer.h"

#include "document/rendercap.h"
#include "document/rendercontrol.h"
#include "document/scannedpage.h"

#include <poppler-qt6.h>

#include <QDebug>
#include <QMutex>
#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// A loaded page: loading parses the whole file, and a page view at high
// zoom asks for a dozen tiles of the same page, so loaded pages are kept and
// every further tile of them is rendered from there.
struct LoadedPage
{
    // Kept so that the bytes cannot be freed, and their address reused by
    // another page, while the page stays loaded.
    QByteArray pdf;
    std::unique_ptr<Poppler::Document> document;
    std::unique_ptr<Poppler::Page> page;
};

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // Copies of one page share their bytes; another buffer with the same
    // bytes is the same page too, which a comparison tells in far less time
    // than a load.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

// The loaded pages no render is using. A poppler document is never used by
// two threads at once, so a render takes its page out and puts it back when
// done; two threads rendering tiles of one page each load it. One shelf for
// all threads rather than one per thread: a pool thread's own pages would be
// destroyed when the thread ends, which for Qt's global pool happens during
// the program's static destruction, after poppler's own statics may be gone.
// The shelf itself is never destroyed: it is emptied when the application
// object goes, before any static is.
class Shelf
{
public:
    static Shelf &instance()
    {
        // Emptied when the application object goes, once no render runs:
        // poppler's own statics may be destroyed before any of ours.
        static Shelf *shelf = [] {
            RenderControl::drainAtExit(nullptr);
            return new Shelf;
        }();
        return *shelf;
    }

    void clear()
    {
        const QMutexLocker lock(&m_mutex);
        m_pages.clear();
    }

    std::unique_ptr<LoadedPage> take(const QByteArray &pdf)
    {
        const QMutexLocker lock(&m_mutex);
        for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
            if (sameBytes((*it)->pdf, pdf)) {
                std::unique_ptr<LoadedPage> loaded = std::move(*it);
                m_pages.erase(it);
                return loaded;
            }
        }
        return nullptr;
    }

    void put(std::unique_ptr<LoadedPage> loaded)
    {
        const QMutexLocker lock(&m_mutex);
        m_pages.push_front(std::move(loaded));
        // The page on screen and the one before it for each render thread,
        // so paging back and forth or thumbnails rendered between two tiles
        // do not throw the page view's page away.
        const size_t kept = size_t(2 * std::max(1, QThreadPool::globalInstance()->maxThreadCount()));
        while (m_pages.size() > kept)
            m_pages.pop_back();
    }

private:
    QMutex m_mutex;
    std::deque<std::unique_ptr<LoadedPage>> m_pages; // most recently used first
};

// Page 1 of pdf, loaded or taken from the shelf, for the calling render
// alone; back on the shelf when the render is done.
class BorrowedPage
{
public:
    explicit BorrowedPage(const QByteArray &pdf)
        : m_loaded(Shelf::instance().take(pdf))
    {
        if (m_loaded)
            return;
        auto loaded = std::make_unique<LoadedPage>();
        loaded->document = Poppler::Document::loadFromData(pdf);
        if (!loaded->document || loaded->document->isLocked() || loaded->document->numPages() < 1)
            return;
        loaded->page = loaded->document->page(0);
        if (!loaded->page)
            return;
        loaded->pdf = pdf;
        m_loaded = std::move(loaded);
    }
    ~BorrowedPage()
    {
        if (m_loaded)
            Shelf::instance().put(std::move(m_loaded));
    }
    BorrowedPage(const BorrowedPage &) = delete;
    BorrowedPage &operator=(const BorrowedPage &) = delete;

    explicit operator bool() const { return bool(m_loaded); }
    Poppler::Document *document() const { return m_loaded->document.get(); }
    Poppler::Page *page() const { return m_loaded->page.get(); }

private:
    std::unique_ptr<LoadedPage> m_loaded;
};

// Qt's 1-bit conversion may put white at index 0; printers and the page view
// expect index 0 black and index 1 white, so swap the table and the bits.
QImage toBlackWhite(const QImage &image)
{
    QImage mono = image.convertToFormat(QImage::Format_Mono);
    if (mono.isNull())
        return mono;
    const QList<QRgb> table = mono.colorTable();
    if (table.size() == 2 && qGray(table.at(0)) > qGray(table.at(1)))
        mono.invertPixels();
    else if (table.size() == 2)
        return mono;
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    return mono;
}

bool shouldAbort(const QVariant &closure)
{
    return reinterpret_cast<const RenderControl *>(closure.value<quintptr>())->shouldStop();
}

// The rasterizer asks between content operators whether to go on; a page
// whose time is in one image is not asked until the image is drawn.
QImage renderPage(const Poppler::Page *page, double dpi, const QRect &area, const RenderControl *control)
{
    const int x = area.isNull() ? -1 : area.x();
    const int y = area.isNull() ? -1 : area.y();
    const int w = area.isNull() ? -1 : area.width();
    const int h = area.isNull() ? -1 : area.height();
    if (!control)
        return page->renderToImage(dpi, dpi, x, y, w, h);
    if (control->shouldStop())
        return QImage();
    QImage image = page->renderToImage(dpi, dpi, x, y, w, h, Poppler::Page::Rotate0, nullptr, nullptr, &shouldAbort,
                                       QVariant::fromValue(quintptr(control)));
    // A render told to stop hands back what it drew so far.
    return control->shouldStop() ? QImage() : image;
}

} // namespace

QImage PageRenderer::generateImage(const QByteArray &pdf, double dpi, bool monochrome)
{
    return generateImageControlled(pdf, dpi, monochrome, nullptr);
}

QImage PageRenderer::renderArea(const QByteArray &pdf, double dpi, const QRect &area, bool inverted)
{
    return renderAreaControlled(pdf, dpi, area, inverted, nullptr);
}

QImage PageRenderer::generateImageControlled(const QByteArray &pdf, double dpi, bool monochrome,
                                             const RenderControlPtr &control)
{
    const RenderControl::Scope scope(control);
    // A scan has no more to show than its own pixels; one JPEG covering
    // the page is decoded directly, at a reduced scale where that suffices.
    const ScannedPage scan = ScannedPage::of(pdf);
    if (scan.isRefused())
        return QImage();
    dpi = scan.limitedDpi(dpi);
    if (scan.hasFastPath()) {
        QImage fast = scan.render(RenderCap::boundedDpi(scan.pageSize(), dpi));
        if (control && control->shouldStop())
            return QImage();
        if (!fast.isNull())
            return monochrome ? toBlackWhite(fast) : std::move(fast).convertToFormat(QImage::Format_RGB888);
    }

    const BorrowedPage loaded(pdf);
    if (!loaded)
        return QImage();
    Poppler::Document *document = loaded.document();
    Poppler::Page *page = loaded.page();

    document->setPaperColor(Qt::white);
    // Smooth edges help on screen; a 1-bit image would only turn the grey
    // edge pixels into dither noise, so monochrome renders stay crisp.
    document->setRenderHint(Poppler::Document::Antialiasing, !monochrome);
    document->setRenderHint(Poppler::Document::TextAntialiasing, !monochrome);

    // The page's own size decides, not what a server said of it: a page
    // too large for the cap comes out at a lower resolution, one with no
    // sane size not at all.
    const double bounded = RenderCap::boundedDpi(page->pageSizeF(), dpi);
    if (bounded <= 0)
        return QImage();
    // Rotate0 adds nothing to the page's own rotation; poppler renders the
    // crop box.
    QImage rendered = renderPage(page, bounded, QRect(), control.get());
    if (rendered.isNull()) {
        qDebug() << "Document::generateImage" << "pdfConvertPageToBitmap error:" << "render failed";
        return QImage();
    }
    if (monochrome)
        return toBlackWhite(rendered);
    return std::move(rendered).convertToFormat(QImage::Format_RGB888);
}

QImage PageRenderer::renderAreaControlled(const QByteArray &pdf, double dpi, const QRect &area, bool inverted,
                                          const RenderControlPtr &control)
{
    const RenderControl::Scope scope(control);
    // As in generateImage; a part is in the caller's pixels, so only a
    // whole page is held to the scan's resolution here.
    const ScannedPage scan = ScannedPage::of(pdf);
    if (scan.isRefused())
        return QImage();
    if (area.isNull())
        dpi = scan.limitedDpi(dpi);
    if (scan.hasFastPath()) {
        const double bounded = area.isNull() ? RenderCap::boundedDpi(scan.pageSize(), dpi) : dpi;
        QImage fast = bounded > 0 && (area.isNull() || RenderCap::allows(area.size())) ? scan.render(bounded, area) : QImage();
        if (control && control->shouldStop())
            return QImage();
        if (!fast.isNull()) {
            if (inverted)
                fast.invertPixels();
            return fast;
        }
    }

    const BorrowedPage loaded(pdf);
    if (!loaded)
        return QImage();
    Poppler::Document *document = loaded.document();
    Poppler::Page *page = loaded.page();
    // A whole page beyond the cap is shown at the resolution the cap
    // allows; a part of one larger than the cap is not rendered at all.
    const double bounded = area.isNull() ? RenderCap::boundedDpi(page->pageSizeF(), dpi) : dpi;
    if (bounded <= 0 || (!area.isNull() && !RenderCap::allows(area.size())))
        return QImage();
    document->setPaperColor(Qt::white);
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    QImage rendered = renderPage(page, bounded, area, control.get());
    if (rendered.isNull())
        return QImage();
    if (rendered.format() != QImage::Format_RGB32)
        rendered = std::move(rendered).convertToFormat(QImage::Format_RGB32);
    if (inverted)
        rendered.invertPixels();
    return rendered;
}

QSizeF PageRenderer::pageSize(const QByteArray &pdf)
{
    const BorrowedPage loaded(pdf);
    if (!loaded)
        return QSizeF(-1, -1);
    return loaded.page()->pageSizeF();
}

int PageRenderer::pageRotation(const QByteArray &pdf)
{
    const BorrowedPage loaded(pdf);
    if (!loaded)
        return 0;
    switch (loaded.page()->orientation()) {
    case Poppler::Page::Landscape:
        return 90;
    case Poppler::Page::UpsideDown:
        return 180;
    case Poppler::Page::Seascape:
        return 270;
    case Poppler::Page::Portrait:
        break;
    }
    return 0;
}

void PageRenderer::dropLoadedPages()
{
    Shelf::instance().clear();
}

void PageRenderer::keepImageBuffersWarm()
{
#if defined(__GLIBC__)
    // A page at 300 dpi is a 35 MB bitmap. glibc serves blocks above 32 MB
    // with a fresh mmap and unmaps them on free, so every such render paid a
    // page fault for each 4 KiB it wrote (about 10 us each on our machines).
    // Served from the heap, and kept there up to a few such pages, the
    // memory of one render is reused, already mapped, by the next; anything
    // larger still goes back to the system when freed.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 160 * 1024 * 1024);
#endif
}

double PageRenderer::nativeResolution(const QByteArray &pdf)
{
    return ScannedPage::of(pdf).nativeDpi();
}
