#include "ui/renderlanes.h"

#include "document/pagerenderer.h"

#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int> g_running{0};

} // namespace

RenderLanes *RenderLanes::instance()
{
    // Deliberately never destroyed: destroying a pool joins its threads,
    // and a render that cannot stop would hold the program's exit.
    static RenderLanes *lanes = new RenderLanes;
    return lanes;
}

RenderLanes::RenderLanes()
    : m_viewPool(new QThreadPool)
    , m_aheadPool(new QThreadPool)
    , m_baseThreads(std::max(2, QThread::idealThreadCount()))
    , m_collector(new QTimer(this))
{
    RenderControl::drainAtExit(m_viewPool);
    RenderControl::drainAtExit(m_aheadPool);
    m_viewPool->setObjectName(QStringLiteral("pageViewRenders"));
    m_viewPool->setMaxThreadCount(m_baseThreads);
    // Threads of a pool never destroyed may as well stay: a thread started
    // again costs the first tile of a scroll its start.
    m_viewPool->setExpiryTimeout(-1);
    m_aheadPool->setObjectName(QStringLiteral("pageAheadRenders"));
    m_aheadPool->setMaxThreadCount(1);
    m_collector->setInterval(50);
    connect(m_collector, &QTimer::timeout, this, &RenderLanes::collect);
}

QFuture<QImage> RenderLanes::render(const QByteArray &pdf, const RenderKey &key, const RenderControlPtr &control,
                                    int priority)
{
    return QtConcurrent::task([](const QByteArray &bytes, RenderKey key, RenderControlPtr control) {
               ++g_running;
               QImage image = control && control->isCancelled()
                   ? QImage()
                   : PageRenderer::renderAreaControlled(bytes, key.dpi, key.area, key.inverted, control);
               --g_running;
               return image;
           })
        .withArguments(pdf, key, control)
        .withPriority(priority)
        .onThreadPool(*m_viewPool)
        .spawn();
}

QFuture<QImage> RenderLanes::renderAhead(const QByteArray &pdf, const RenderKey &key, const RenderControlPtr &control)
{
    return QtConcurrent::task([](const QByteArray &bytes, RenderKey key, RenderControlPtr control) {
               ++g_running;
               // Work nobody waits for yet: it takes only time no other
               // thread wants, so the page view, its tiles and the window
               // never wait for it.
               QImage image;
               if (!control->isCancelled()) {
                   const RenderControl::Scope scope(control);
                   control->demote();
                   image = PageRenderer::renderAreaControlled(bytes, key.dpi, key.area, key.inverted, control);
               }
               --g_running;
               return image;
           })
        .withArguments(pdf, key, control)
        .onThreadPool(*m_aheadPool)
        .spawn();
}

void RenderLanes::abandon(const RenderControlPtr &control)
{
    if (!control)
        return;
    control->cancel();
    setAside(control);
}

void RenderLanes::setAside(const RenderControlPtr &control)
{
    // One still queued starts, sees it was cancelled and ends at once; only
    // a running one holds a thread.
    if (!control || m_setAside.contains(control) || !control->demote())
        return;
    m_setAside.append(control);
    if (m_setAside.size() <= MaxSetAside)
        m_viewPool->setMaxThreadCount(m_baseThreads + int(m_setAside.size()));
    m_collector->start();
}

void RenderLanes::collect()
{
    m_setAside.removeIf([](const RenderControlPtr &control) { return control->isFinished(); });
    m_viewPool->setMaxThreadCount(m_baseThreads + std::min<int>(int(m_setAside.size()), MaxSetAside));
    if (m_setAside.isEmpty())
        m_collector->stop();
}

bool RenderLanes::isBusy()
{
    return g_running.load() > 0 || RenderControl::anyRunning();
}
