#include "ui/tiledpagerenderer.h"

#include "document/pagerenderer.h"
#include "ui/pageitem.h"
#include "ui/renderlanes.h"

#include <QGraphicsView>
#include <QScrollBar>
#include <QThread>

#include <algorithm>

namespace {

// The cell standing for the stretched low-resolution picture of the whole
// page that is drawn under the tiles while they arrive.
const QPoint PreviewCell(-1, -1);
// The preview's size: one screen's worth, a few tens of milliseconds.
constexpr qint64 PreviewPixels = 1'000'000;
// Ahead of the thumbnails' renders in the pool's queue; visible tiles ahead
// of the margin.
constexpr int VisiblePriority = TiledPageRenderer::WholePagePriority;
constexpr int MarginPriority = 2;

} // namespace

TiledPageRenderer::TiledPageRenderer(PageItem *item, QGraphicsView *view, QObject *parent)
    : QObject(parent)
    , m_item(item)
    , m_view(view)
    // More jobs than cores would only delay the tiles the reader looks at.
    , m_maxRunning(std::max(2, QThread::idealThreadCount()))
{
    for (QScrollBar *bar : {view->horizontalScrollBar(), view->verticalScrollBar()})
    {
        connect(bar, &QAbstractSlider::valueChanged, this, &TiledPageRenderer::updateVisible);
        connect(bar, &QAbstractSlider::rangeChanged, this, &TiledPageRenderer::updateVisible);
    }
}

TiledPageRenderer::~TiledPageRenderer()
{
    for (const Job &job : std::as_const(m_running))
        cancel(job);
}

void TiledPageRenderer::show(const QByteArray &pdf, const Settings &settings, const QSize &pixels)
{
    if (m_active && settings == m_settings && pixels == m_pixels) {
        updateVisible();
        return;
    }
    // The same pixels drawn at another size (a zoom beyond a scan's own
    // resolution): the tiles there are stretched, not rendered again.
    if (m_active && pixels == m_pixels && settings.samePixels(m_settings)) {
        m_settings.ratio = settings.ratio;
        m_item->setTileRatio(settings.ratio);
        m_completeReported = false;
        updateVisible();
        return;
    }
    const bool samePage = m_active && settings.page == m_settings.page;
    stop();
    m_active = true;
    m_pdf = pdf;
    m_settings = settings;
    m_pixels = pixels;
    // A page newly shown at this zoom has nothing under its tiles yet; a
    // zoom change keeps the stretched picture it had.
    if (!samePage || m_item->pixmap().isNull())
        m_queue.append(PreviewCell);
    updateVisible();
}

void TiledPageRenderer::stop()
{
    for (const Job &job : std::as_const(m_running))
        cancel(job);
    m_running.clear();
    m_queue.clear();
    m_item->clearTiles();
    m_active = false;
    m_completeReported = false;
}

void TiledPageRenderer::setAsideRunning()
{
    for (const Job &job : std::as_const(m_running))
        RenderLanes::instance()->setAside(job.control);
}

void TiledPageRenderer::cancel(const Job &job)
{
    // A job still queued in the pool never runs; one already running stops
    // at its next chance, or goes on aside, unseen.
    job.watcher->disconnect(this);
    job.watcher->future().cancel();
    job.watcher->deleteLater();
    RenderLanes::instance()->abandon(job.control);
}

QRect TiledPageRenderer::gridCells() const
{
    return QRect(0, 0, (m_pixels.width() + TileSide - 1) / TileSide, (m_pixels.height() + TileSide - 1) / TileSide);
}

QRect TiledPageRenderer::visibleCells() const
{
    const QRectF seen = m_item->mapFromScene(m_view->mapToScene(m_view->viewport()->rect())).boundingRect();
    const QRectF device(seen.topLeft() * m_settings.ratio, seen.size() * m_settings.ratio);
    const QRectF page = device & QRectF(QPointF(0, 0), QSizeF(m_pixels));
    if (page.isEmpty())
        return {};
    return QRect(QPoint(int(page.left()) / TileSide, int(page.top()) / TileSide),
                 QPoint(int(std::ceil(page.right()) - 1) / TileSide, int(std::ceil(page.bottom()) - 1) / TileSide));
}

bool TiledPageRenderer::isComplete() const
{
    if (!m_active)
        return false;
    const QRect cells = visibleCells();
    // Before the view has placed the page nothing counts as shown.
    if (cells.isEmpty())
        return false;
    for (int row = cells.top(); row <= cells.bottom(); ++row)
        for (int column = cells.left(); column <= cells.right(); ++column)
            if (!m_item->hasTile(QPoint(column, row)))
                return false;
    return true;
}

void TiledPageRenderer::updateVisible()
{
    if (!m_active)
        return;
    const QRect grid = gridCells();
    const QRect visible = visibleCells();
    const QRect wanted = visible.adjusted(-1, -1, 1, 1) & grid;
    // Tiles two cells beyond the margin go: memory stays at a few screens
    // whatever the zoom.
    const QRect kept = visible.adjusted(-2, -2, 2, 2) & grid;
    m_item->retainTiles([&](const QPoint &cell) { return kept.contains(cell); });

    for (auto it = m_running.begin(); it != m_running.end();) {
        if (it.key() != PreviewCell && !wanted.contains(it.key())) {
            cancel(it.value());
            it = m_running.erase(it);
        } else {
            ++it;
        }
    }

    // Visible tiles nearest the middle of the view first, then the margin.
    const bool preview = m_queue.contains(PreviewCell);
    m_queue.clear();
    QList<QPoint> margin;
    const QPointF middle = QRectF(visible).center();
    for (int row = wanted.top(); row <= wanted.bottom(); ++row) {
        for (int column = wanted.left(); column <= wanted.right(); ++column) {
            const QPoint cell(column, row);
            if (m_item->hasTile(cell) || m_running.contains(cell))
                continue;
            (visible.contains(cell) ? m_queue : margin).append(cell);
        }
    }
    std::sort(m_queue.begin(), m_queue.end(), [&](const QPoint &a, const QPoint &b) {
        return QLineF(middle, a).length() < QLineF(middle, b).length();
    });
    if (preview)
        m_queue.append(PreviewCell);
    m_queue += margin;
    m_completeReported = m_completeReported && isComplete();
    startMore();
    if (!m_completeReported && isComplete()) {
        m_completeReported = true;
        Q_EMIT completed();
    }
}

void TiledPageRenderer::startMore()
{
    while (m_running.size() < m_maxRunning && !m_queue.isEmpty())
        start(m_queue.takeFirst());
}

void TiledPageRenderer::start(const QPoint &cell)
{
    QRect area;
    double dpi = m_settings.dpi;
    int priority = MarginPriority;
    if (cell == PreviewCell) {
        const double shrink =
            std::sqrt(double(PreviewPixels) / (double(m_pixels.width()) * std::max(1, m_pixels.height())));
        dpi *= std::min(1.0, shrink);
    } else {
        area = QRect(cell * TileSide, QSize(TileSide, TileSide)) & QRect(QPoint(0, 0), m_pixels);
        if (visibleCells().contains(cell))
            priority = VisiblePriority;
    }
    auto *watcher = new QFutureWatcher<QImage>(this);
    const Job job{watcher, std::make_shared<RenderControl>()};
    m_running.insert(cell, job);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, cell, watcher] { finish(cell, watcher); });
    RenderKey key = m_settings;
    key.dpi = dpi;
    key.area = area;
    watcher->setFuture(RenderLanes::instance()->render(m_pdf, key, job.control, priority));
}

void TiledPageRenderer::finish(const QPoint &cell, QFutureWatcher<QImage> *watcher)
{
    watcher->deleteLater();
    if (m_running.value(cell).watcher != watcher)
        return;
    m_running.remove(cell);
    QImage image = watcher->result();
    if (!image.isNull()) {
        image.setDevicePixelRatio(m_settings.ratio);
        if (cell == PreviewCell)
            m_item->setPageImage(std::move(image));
        else
            m_item->setTile(cell, TileSide, std::move(image));
        ++m_rendered;
    }
    startMore();
    if (!m_completeReported && isComplete()) {
        m_completeReported = true;
        Q_EMIT completed();
    }
}
