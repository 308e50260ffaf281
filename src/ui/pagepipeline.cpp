#include "ui/pagepipeline.h"

#include "diagnostics/starttrace.h"
#include "document/document.h"
#include "document/pagerenderer.h"
#include "document/rendercap.h"
#include "ui/navigator.h"
#include "ui/nextpagerenderer.h"
#include "ui/pageitem.h"
#include "ui/renderlanes.h"
#include "ui/scaler.h"
#include "ui/tiledpagerenderer.h"

#include <QCoreApplication>
#include <QGraphicsView>
#include <QTimer>

PagePipeline::PagePipeline(PageItem *item, QGraphicsView *view, Navigator *navigator, Scaler *scaler,
                           QObject *parent)
    : QObject(parent)
    , m_item(item)
    , m_view(view)
    , m_navigator(navigator)
    , m_scaler(scaler)
    , m_tiles(new TiledPageRenderer(item, view, this))
    , m_ahead(new NextPageRenderer(this))
    , m_aheadTimer(new QTimer(this))
    , m_requestTimer(new QTimer(this))
    , m_budgetTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("pagePipeline"));
    m_tiles->setObjectName(QStringLiteral("tiledPageRenderer"));
    m_ahead->setObjectName(QStringLiteral("nextPageRenderer"));
    connect(m_tiles, &TiledPageRenderer::completed, this, &PagePipeline::showTiledPage);
    // A page shown for less than this is being flipped past or zoomed
    // through, not read: rendering the next one would only take the cores
    // from the renders the reader waits for.
    m_aheadTimer->setSingleShot(true);
    m_aheadTimer->setInterval(250);
    connect(m_aheadTimer, &QTimer::timeout, this, &PagePipeline::prepareNextPage);
    // A reader flipping through pages asks for none of those passed by.
    m_requestTimer->setSingleShot(true);
    m_requestTimer->setInterval(500);
    connect(m_requestTimer, &QTimer::timeout, this, &PagePipeline::requestPage);
    m_budgetTimer->setSingleShot(true);
    connect(m_budgetTimer, &QTimer::timeout, this, &PagePipeline::budgetExpired);
}

PagePipeline::~PagePipeline()
{
    // Nothing waits here: renders under way are told to stop and end unseen.
    dropRender();
}

void PagePipeline::setDocument(const QSharedPointer<Document> &document)
{
    reset();
    m_document = document;
    m_prefetcher.setDocument(document);
    if (!document)
        return;
    connect(document.data(), &Document::readyPage, this, [this](int page) {
        if (page == pageAhead() && !m_aheadTimer->isActive())
            prepareNextPage();
    });
}

void PagePipeline::reset()
{
    // Nothing of the previous document may reach the new one's page: its
    // renders are dropped, its tiles and requests withdrawn.
    if (m_document)
        m_document->disconnect(this);
    dropRender();
    m_tiles->stop();
    m_aheadTimer->stop();
    m_ahead->clear();
    m_prefetcher.clear();
    m_budgetTimer->stop();
    m_requestTimer->stop();
    m_item->setSlowNotice(QString());
    m_lastShownPage = 0;
    m_shown = {};
    m_shownCacheKey = 0;
}

void PagePipeline::setInverted(bool inverted)
{
    if (inverted == m_inverted)
        return;
    m_inverted = inverted;
    // Rendered again, inverted by the worker; the page shown stays until
    // then.
    update();
}

double PagePipeline::logicalDpi() const
{
    return m_view->logicalDpiX();
}

double PagePipeline::deviceRatio() const
{
    return m_view->devicePixelRatioF();
}

bool PagePipeline::isCurrentPageReadable() const
{
    return m_document && m_document->isPageReadable(m_navigator->current());
}

RenderKey PagePipeline::keyFor(int page, double *wanted) const
{
    RenderKey key;
    key.page = page;
    key.inverted = m_inverted;
    *wanted = m_scaler->value() * logicalDpi() * deviceRatio();
    // Nothing is gained above a scan's own resolution but a longer render
    // and a larger image.
    const double native = m_document->nativeResolution(quint32(page));
    key.dpi = native > 0 && *wanted > native ? native : *wanted;
    // Image pixels per logical pixel: the screen's, or fewer for a scan
    // shown beyond its own resolution, whose pixels the view enlarges.
    key.ratio = *wanted > 0 ? deviceRatio() * key.dpi / *wanted : deviceRatio();
    return key;
}

RenderKey PagePipeline::wantedKey() const
{
    if (!isCurrentPageReadable() || !m_document->hasPage(quint32(m_navigator->current())))
        return {};
    double wanted = 0;
    return keyFor(m_navigator->current(), &wanted);
}

void PagePipeline::leavePage(int page)
{
    // Tiles and the render of the page left behind must not be waited for,
    // nor asked for while the view scrolls to the top of the new one.
    m_tiles->stop();
    dropRender();
    m_budgetTimer->stop();
    m_item->setSlowNotice(QString());
    if (m_document)
        disconnect(m_document.data(), &Document::readyPage, this, &PagePipeline::update);
    m_prefetcher.pageChanged(page);
}

void PagePipeline::showCurrentPage()
{
    if (!isCurrentPageReadable())
        return;
    if (m_document->hasPage(quint32(m_navigator->current()))) {
        update();
        return;
    }
    connect(m_document.data(), &Document::readyPage, this, &PagePipeline::update, Qt::UniqueConnection);
    // A prefetch of this page on its way arrives without it; one still
    // queued is promoted after the rest like any other page.
    m_requestTimer->start();
}

void PagePipeline::requestNow()
{
    // The rest before a page request is there for a reader flipping through
    // pages; the start page of a document just opened is wanted at once.
    if (!m_requestTimer->isActive())
        return;
    m_requestTimer->stop();
    requestPage();
}

void PagePipeline::requestPage()
{
    if (isCurrentPageReadable()) {
        Diagnostics::StartTrace::mark("page asked");
        m_document->sendPageRequest(quint32(m_navigator->current()));
    }
}

void PagePipeline::update()
{
    if (!isCurrentPageReadable())
        return;
    const int current = m_navigator->current();
    if (!m_document->hasPage(quint32(current)))
        return;
    disconnect(m_document.data(), &Document::readyPage, this, &PagePipeline::update);
    Diagnostics::StartTrace::mark("page arrived");

    double wanted = 0;
    const RenderKey key = keyFor(current, &wanted);
    const qreal scale = m_scaler->value();
    // The page's own size as its PDF gives it decides between one image and
    // tiles; a page with no size is rendered whole, the renderer holding it
    // to the render cap.
    const QSizeF points = m_document->pageSize(quint32(current));
    const QSize pixels = RenderCap::pixelSize(points, key.dpi);
    m_item->setPageSize(points * scale * logicalDpi() / 72);
    // The view is busy with this page: the next one waits until it has been
    // shown for a while.
    m_aheadTimer->stop();
    if (TiledPageRenderer::needsTiles(pixels)) {
        // A whole picture, this page's or the next one's, made at another
        // zoom is of no use.
        m_ahead->clear();
        dropRender();
        if (!m_tiles->isActive() || m_tiles->settings() != key) {
            Q_EMIT renderStarted(current, scale);
            if (!m_budgetTimer->isActive())
                m_budgetTimer->start(m_budgetMs);
            m_tiles->show(m_document->page(quint32(current)), key, pixels);
        }
        Q_EMIT pictureScaled(scale);
        return;
    }
    m_tiles->stop();
    // The picture shown already holds every pixel this zoom could get (a
    // scan beyond its own resolution): it is scaled, not rendered again.
    if (!m_render.watcher && !m_item->pixmap().isNull() && m_item->pixmap().cacheKey() == m_shownCacheKey
        && m_shown.samePixels(key)) {
        m_item->setImageFinal(key.dpi < wanted);
        Q_EMIT pictureScaled(scale);
        displayed();
        return;
    }
    if (m_render.watcher) {
        // The same pixels are on their way; they are shown at this zoom.
        if (m_render.key.samePixels(key)) {
            m_render.key = key;
            m_render.wanted = wanted;
            return;
        }
        // Stale: stopped (or set aside) rather than waited for.
        dropRender();
    }
    Q_EMIT renderStarted(current, scale);
    // The page rendered ahead while the reader read the one before.
    QImage ahead = m_ahead->take(key);
    if (!ahead.isNull()) {
        showImage(std::move(ahead), key, wanted);
        return;
    }
    startRender(key, wanted);
}

void PagePipeline::startRender(const RenderKey &key, double wanted)
{
    m_render.key = key;
    m_render.wanted = wanted;
    m_render.control = std::make_shared<RenderControl>();
    Diagnostics::StartTrace::mark("render started");
    auto *watcher = new QFutureWatcher<QImage>(this);
    m_render.watcher = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] { renderFinished(watcher); });
    // Rendered at the screen's own pixel density so the page stays sharp;
    // the scene keeps measuring in logical pixels. The worker inverts and
    // hands over the screen's format, so this thread only takes the image.
    watcher->setFuture(RenderLanes::instance()->render(m_document->page(quint32(key.page)), key, m_render.control,
                                                       TiledPageRenderer::WholePagePriority));
    if (!m_budgetTimer->isActive())
        m_budgetTimer->start(m_budgetMs);
}

void PagePipeline::dropRender()
{
    if (!m_render.watcher)
        return;
    m_render.watcher->disconnect(this);
    m_render.watcher->future().cancel();
    m_render.watcher->deleteLater();
    RenderLanes::instance()->abandon(m_render.control);
    m_render = {};
}

void PagePipeline::renderFinished(QFutureWatcher<QImage> *watcher)
{
    watcher->deleteLater();
    if (watcher != m_render.watcher)
        return;
    const Render done = m_render;
    m_render = {};
    Diagnostics::StartTrace::mark("page rendered");
    if (!isCurrentPageReadable())
        return;
    // A render of a page, scale, screen or colour left behind is redone,
    // not shown; one of a scan at its own resolution serves every zoom
    // beyond it.
    double wanted = 0;
    const RenderKey key = keyFor(m_navigator->current(), &wanted);
    if (!done.key.samePixels(key) || m_tiles->isActive()) {
        update();
        return;
    }
    showImage(watcher->result(), key, wanted);
}

void PagePipeline::showImage(QImage image, const RenderKey &key, double wanted)
{
    if (image.isNull()) {
        // Bytes that are no page, or a page the renderer could not make
        // within its cap: the reader sees that, not an empty sheet.
        m_item->showUnavailable(QCoreApplication::translate("DocumentWidget", "This page cannot be shown."));
        m_shown = {};
        m_shownCacheKey = 0;
    } else {
        if (!key.inverted)
            Q_EMIT pictureMade(key.page, image, key.dpi);
        image.setDevicePixelRatio(key.ratio);
        m_item->setPageImage(std::move(image));
        m_item->setImageFinal(key.dpi < wanted);
        m_shown = key;
        m_shownCacheKey = m_item->pixmap().cacheKey();
    }
    Q_EMIT pictureScaled(m_scaler->value());
    displayed();
}

void PagePipeline::showTiledPage()
{
    if (isCurrentPageReadable() && m_tiles->settings().page == m_navigator->current())
        displayed();
}

void PagePipeline::displayed()
{
    const int current = m_navigator->current();
    m_budgetTimer->stop();
    m_item->setSlowNotice(QString());
    // Only a page the reader actually sees makes its neighbours worth
    // fetching: flipping quickly past held pages fetches nothing more.
    m_prefetcher.pageShown(current);
    const bool first = current != m_lastShownPage;
    m_lastShownPage = current;
    m_aheadTimer->start();
    Q_EMIT pageShown(current, first);
}

void PagePipeline::budgetExpired()
{
    if (!isCurrentPageReadable() || m_lastShownPage == m_navigator->current())
        return;
    // The render goes on where it holds nothing the reader needs: turning
    // to another page starts that one at once.
    if (m_render.watcher)
        RenderLanes::instance()->setAside(m_render.control);
    m_tiles->setAsideRunning();
    m_item->setSlowNotice(tr("This page takes long to draw…"));
    Q_EMIT slowPage(m_navigator->current());
}

void PagePipeline::updateVisibleTiles()
{
    m_tiles->updateVisible();
}

int PagePipeline::pageAhead() const
{
    if (!m_document || m_lastShownPage != m_navigator->current())
        return 0;
    // On in the reading direction, or back from the end it reached.
    const int current = m_navigator->current();
    const int count = int(m_document->pagesCount());
    for (int page : {current + m_prefetcher.direction(), current - m_prefetcher.direction()})
        if (page >= 1 && page <= count && m_document->isPageReadable(page))
            return page;
    return 0;
}

void PagePipeline::prepareNextPage()
{
    // Only behind a page shown whole: at a zoom that needs tiles a whole
    // picture of the next page would be hundreds of megabytes.
    const int page = pageAhead();
    if (page == 0 || m_tiles->isActive() || !m_document->hasPage(quint32(page)) || m_render.watcher)
        return;
    double wanted = 0;
    const RenderKey key = keyFor(page, &wanted);
    if (TiledPageRenderer::needsTiles(RenderCap::pixelSize(m_document->pageSize(quint32(page)), key.dpi)))
        return;
    m_ahead->prepare(key, m_document->page(quint32(page)));
}
