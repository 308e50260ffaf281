#include "document/pagerenderer.h"

#include "document/rendercap.h"

#include <poppler-qt6.h>

#include <QDebug>

#include <deque>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// How many pages each thread keeps loaded: the page on screen and the one
// before it, so that paging back and forth, or thumbnails rendered between
// two tiles, do not throw the page view's page away.
constexpr int LoadedPagesPerThread = 2;

// A page loaded by one thread. Poppler's documents are not shared between
// threads, but loading one parses the whole file, and a page view at high
// zoom asks for a dozen tiles of the same page: each thread keeps the last
// pages it loaded and renders every further tile of them from there.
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

// Page 1 of pdf loaded for the calling thread, or null when pdf cannot be
// loaded or has no readable page. Valid until this thread loads another
// page; render hints and paper colour are the caller's to set each time.
LoadedPage *loadedPage(const QByteArray &pdf)
{
    thread_local std::deque<LoadedPage> pages; // most recently used first
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        if (!sameBytes(it->pdf, pdf))
            continue;
        if (it != pages.begin()) {
            LoadedPage used = std::move(*it);
            pages.erase(it);
            pages.push_front(std::move(used));
        }
        return &pages.front();
    }
    LoadedPage loaded;
    loaded.document = Poppler::Document::loadFromData(pdf);
    if (!loaded.document || loaded.document->isLocked() || loaded.document->numPages() < 1)
        return nullptr;
    loaded.page = loaded.document->page(0);
    if (!loaded.page)
        return nullptr;
    loaded.pdf = pdf;
    pages.push_front(std::move(loaded));
    while (pages.size() > size_t(LoadedPagesPerThread))
        pages.pop_back();
    return &pages.front();
}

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

} // namespace

QImage PageRenderer::generateImage(const QByteArray &pdf, double dpi, bool monochrome)
{
    LoadedPage *loaded = loadedPage(pdf);
    if (!loaded)
        return QImage();
    Poppler::Document *document = loaded->document.get();
    Poppler::Page *page = loaded->page.get();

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
    QImage rendered = page->renderToImage(bounded, bounded);
    if (rendered.isNull()) {
        qDebug() << "Document::generateImage" << "pdfConvertPageToBitmap error:" << "render failed";
        return QImage();
    }
    if (monochrome)
        return toBlackWhite(rendered);
    return std::move(rendered).convertToFormat(QImage::Format_RGB888);
}

QImage PageRenderer::renderArea(const QByteArray &pdf, double dpi, const QRect &area, bool inverted)
{
    LoadedPage *loaded = loadedPage(pdf);
    if (!loaded)
        return QImage();
    Poppler::Document *document = loaded->document.get();
    Poppler::Page *page = loaded->page.get();
    // A whole page beyond the cap is shown at the resolution the cap
    // allows; a part of one larger than the cap is not rendered at all.
    const double bounded = area.isNull() ? RenderCap::boundedDpi(page->pageSizeF(), dpi) : dpi;
    if (bounded <= 0 || (!area.isNull() && !RenderCap::allows(area.size())))
        return QImage();
    document->setPaperColor(Qt::white);
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    QImage rendered = area.isNull()
        ? page->renderToImage(bounded, bounded)
        : page->renderToImage(dpi, dpi, area.x(), area.y(), area.width(), area.height());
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
    const LoadedPage *loaded = loadedPage(pdf);
    if (!loaded)
        return QSizeF(-1, -1);
    return loaded->page->pageSizeF();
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
