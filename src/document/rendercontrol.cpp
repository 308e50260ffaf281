#include "document/rendercontrol.h"

#include "document/pagerenderer.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

thread_local const RenderControl *t_current = nullptr;
thread_local int t_depth = 0;
std::atomic<int> g_rendering{0};

} // namespace

void RenderControl::setDeadline(QDeadlineTimer deadline)
{
    m_deadlineMs.store(deadline.isForever() ? -1 : deadline.deadline(), std::memory_order_relaxed);
}

bool RenderControl::shouldStop() const
{
    if (isCancelled())
        return true;
    const qint64 deadline = m_deadlineMs.load(std::memory_order_relaxed);
    return deadline >= 0 && QDeadlineTimer::current().deadline() >= deadline;
}

bool RenderControl::demote()
{
    QMutexLocker lock(&m_mutex);
    if (m_run != Run::Running)
        return false;
#if defined(Q_OS_LINUX) && defined(SCHED_IDLE)
    // The lock keeps the thread from ending the render, and starting
    // another one, while it is being demoted.
    if (!m_demoted) {
        sched_param idle{};
        idle.sched_priority = 0;
        m_demoted = pthread_setschedparam(m_thread, SCHED_IDLE, &idle) == 0;
    }
#endif
    return true;
}

bool RenderControl::isRunning() const
{
    QMutexLocker lock(&m_mutex);
    return m_run == Run::Running;
}

bool RenderControl::isFinished() const
{
    QMutexLocker lock(&m_mutex);
    return m_run == Run::Finished;
}

const RenderControl *RenderControl::current()
{
    return t_current;
}

bool RenderControl::currentShouldStop()
{
    return t_current && t_current->shouldStop();
}

bool RenderControl::anyRunning()
{
    return g_rendering.load() > 0;
}

namespace {

struct ExitState {
    QMutex mutex;
    QList<QPointer<QThreadPool>> pools;
    QList<RenderControl *> running;
    bool leave = false;
    int status = 0;
};

ExitState &exitState()
{
    // Made on first use and never destroyed: worker threads may reach it
    // during the program's end.
    static ExitState *state = new ExitState;
    return *state;
}

void drainRenders()
{
    ExitState &state = exitState();
    {
        QMutexLocker lock(&state.mutex);
        for (const QPointer<QThreadPool> &pool : std::as_const(state.pools))
            if (pool)
                pool->clear();
        for (RenderControl *control : std::as_const(state.running))
            control->cancel();
    }
    if (RenderControl::anyRunning() && state.leave) {
        std::fflush(nullptr);
        std::_Exit(state.status);
    }
    for (int waited = 0; RenderControl::anyRunning(); waited += 5) {
        if (waited >= 60000) {
            std::fputs("A page render did not end; leaving without waiting for it.\n", stderr);
            std::fflush(nullptr);
            std::_Exit(EXIT_FAILURE);
        }
        QThread::msleep(5);
    }
    PageRenderer::dropLoadedPages();
}

} // namespace

void RenderControl::drainAtExit(QThreadPool *pool)
{
    static std::once_flag registered;
    std::call_once(registered, [] { qAddPostRoutine(drainRenders); });
    QMutexLocker lock(&exitState().mutex);
    if (pool)
        exitState().pools.append(pool);
}

void RenderControl::leaveWithoutWaiting(int status)
{
    QMutexLocker lock(&exitState().mutex);
    exitState().leave = true;
    exitState().status = status;
}

RenderControl::Scope::Scope(const std::shared_ptr<RenderControl> &control)
    : m_control(control)
    , m_previous(t_current)
{
    if (t_depth++ == 0)
        ++g_rendering;
    t_current = control.get();
    if (!control)
        return;
    {
        QMutexLocker lock(&control->m_mutex);
        if (control->m_run == Run::Running) {
            m_nested = true;
            return;
        }
#if defined(Q_OS_LINUX)
        control->m_thread = pthread_self();
        pthread_getschedparam(control->m_thread, &control->m_policy, &control->m_param);
#endif
        control->m_run = Run::Running;
    }
    // Only the outermost scope stands for the render: it alone takes it off
    // the list again.
    QMutexLocker lock(&exitState().mutex);
    exitState().running.append(control.get());
}

RenderControl::Scope::~Scope()
{
    if (--t_depth == 0)
        --g_rendering;
    t_current = m_previous;
    if (!m_control || m_nested)
        return;
    {
        QMutexLocker lock(&exitState().mutex);
        exitState().running.removeOne(m_control.get());
    }
    QMutexLocker lock(&m_control->m_mutex);
#if defined(Q_OS_LINUX)
    // QThreadPool reuses the thread: the next job runs as this one began.
    if (m_control->m_demoted)
        pthread_setschedparam(m_control->m_thread, m_control->m_policy, &m_control->m_param);
#endif
    m_control->m_demoted = false;
    m_control->m_run = Run::Finished;
}
