#include "document/pagerenderer.h"

#include "document/rendercap.h"
#include "document/scannedpage.h"

#include <poppler-qt6.h>

#include <QDebug>

#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

std::unique_ptr<Poppler::Page> firstPage(const std::unique_ptr<Poppler::Document> &document)
{
    if (!document || document->isLocked() || document->numPages() < 1)
        return nullptr;
    return document->page(0);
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
    // A scan has no more to show than its own pixels; one JPEG covering
    // the page is decoded directly, at a reduced scale where that suffices.
    const ScannedPage scan = ScannedPage::of(pdf);
    dpi = scan.limitedDpi(dpi);
    if (scan.hasFastPath()) {
        QImage fast = scan.render(RenderCap::boundedDpi(scan.pageSize(), dpi));
        if (!fast.isNull())
            return monochrome ? toBlackWhite(fast) : std::move(fast).convertToFormat(QImage::Format_RGB888);
    }

    std::unique_ptr<Poppler::Document> document(Poppler::Document::loadFromData(pdf));
    const std::unique_ptr<Poppler::Page> page = firstPage(document);
    if (!page)
        return QImage();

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
    // As in generateImage; a part is in the caller's pixels, so only a
    // whole page is held to the scan's resolution here.
    const ScannedPage scan = ScannedPage::of(pdf);
    if (area.isNull())
        dpi = scan.limitedDpi(dpi);
    if (scan.hasFastPath()) {
        const double bounded = area.isNull() ? RenderCap::boundedDpi(scan.pageSize(), dpi) : dpi;
        QImage fast = bounded > 0 && (area.isNull() || RenderCap::allows(area.size())) ? scan.render(bounded, area) : QImage();
        if (!fast.isNull()) {
            if (inverted)
                fast.invertPixels();
            return fast;
        }
    }

    std::unique_ptr<Poppler::Document> document(Poppler::Document::loadFromData(pdf));
    const std::unique_ptr<Poppler::Page> page = firstPage(document);
    if (!page)
        return QImage();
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
    std::unique_ptr<Poppler::Document> document(Poppler::Document::loadFromData(pdf));
    const std::unique_ptr<Poppler::Page> page = firstPage(document);
    if (!page)
        return QSizeF(-1, -1);
    return page->pageSizeF();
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
