#include "ui/nextpagerenderer.h"

#include "document/pagerenderer.h"

#include <QThreadPool>
#include <QtConcurrent>

#if defined(Q_OS_LINUX)
#include <pthread.h>
#include <sched.h>
#endif

namespace {

// The calling thread runs at idle priority while this lives, then as
// before. QThread::setPriority cannot be used: from idle it does not find
// the way back to normal scheduling.
class IdleScheduling
{
public:
    IdleScheduling()
    {
#if defined(Q_OS_LINUX) && defined(SCHED_IDLE)
        m_saved = pthread_getschedparam(pthread_self(), &m_policy, &m_param) == 0;
        if (m_saved) {
            sched_param idle{};
            idle.sched_priority = 0;
            m_saved = pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle) == 0;
        }
#endif
    }
    ~IdleScheduling()
    {
#if defined(Q_OS_LINUX) && defined(SCHED_IDLE)
        if (m_saved)
            pthread_setschedparam(pthread_self(), m_policy, &m_param);
#endif
    }
    IdleScheduling(const IdleScheduling &) = delete;
    IdleScheduling &operator=(const IdleScheduling &) = delete;

private:
    bool m_saved = false;
    int m_policy = 0;
    sched_param m_param{};
};

} // namespace

NextPageRenderer::NextPageRenderer(QObject *parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
}

NextPageRenderer::~NextPageRenderer()
{
    clear();
    // A render under way ends before its pool goes.
    m_pool.waitForDone();
}

void NextPageRenderer::prepare(const Key &key, const QByteArray &pdf)
{
    if (key == m_key && m_render.isValid())
        return;
    clear();
    m_key = key;
    // The worker gets its own shared copy of the bytes: the document may
    // drop the page from its cache before the render ends.
    m_render = QtConcurrent::task([](const QByteArray &bytes, double dpi, bool inverted) {
                   // Work nobody waits for yet: it takes only time no other
                   // thread wants, so the page view, its tiles and the
                   // window never wait for it.
                   const IdleScheduling idle;
                   return PageRenderer::renderArea(bytes, dpi, QRect(), inverted);
               })
                   .withArguments(pdf, key.dpi, key.inverted)
                   .onThreadPool(m_pool)
                   .spawn();
}

QImage NextPageRenderer::take(const Key &key)
{
    if (key != m_key)
        return QImage();
    const QImage image = isReady(key) ? m_render.result() : QImage();
    clear();
    return image;
}

void NextPageRenderer::clear()
{
    // One still queued never runs; one running ends unseen.
    if (m_render.isValid())
        m_render.cancel();
    m_render = {};
    m_key = {};
}

bool NextPageRenderer::isReady(const Key &key) const
{
    return key == m_key && m_render.isValid() && m_render.isFinished() && !m_render.isCanceled();
}
