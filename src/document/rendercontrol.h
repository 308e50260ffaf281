#pragma once
// A handle on one render running on a worker thread: the thread that asked
// for it can tell it to stop, give it a deadline, or move it to idle
// scheduling so that it only takes time no other thread wants. The
// rasterizer looks at it between content operators, the scan decoder
// between bands of rows; a render whose time is all in one image cannot
// stop, only be demoted and left to finish unseen.

#include <QDeadlineTimer>
#include <QMutex>

class QThreadPool;

#include <atomic>
#include <memory>

#if defined(Q_OS_LINUX)
#include <pthread.h>
#include <sched.h>
#endif

class RenderControl
{
public:
    RenderControl() = default;
    RenderControl(const RenderControl &) = delete;
    RenderControl &operator=(const RenderControl &) = delete;

    // Any thread.
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    // The render gives up once this has passed; no deadline by default.
    void setDeadline(QDeadlineTimer deadline);
    // Whether the render should stop now: cancelled, or past its deadline.
    bool shouldStop() const;

    // Moves the thread running the render (if it runs) to idle
    // scheduling until the render ends; later renders on that thread run
    // as before. Returns whether the render was running.
    bool demote();
    bool isRunning() const;
    bool isFinished() const;

    // The control of the render the calling thread is running; null when
    // none. Set by Scope.
    static const RenderControl *current();
    // Whether the render the calling thread runs (if any) should stop.
    static bool currentShouldStop();
    // Whether any thread of the process is rendering now. A program ending
    // with a render that cannot stop still running need not wait for it.
    static bool anyRunning();
    // pool's threads are never joined. When the application object goes,
    // the renders still queued there are dropped and those running told to
    // stop, and the program waits for them (at most a minute) before the
    // rasterizer's own statics go; unless leaveWithoutWaiting was called.
    // GUI thread, with the application object made.
    static void drainAtExit(QThreadPool *pool);
    // The program ends with status as soon as the application object goes,
    // should a render still run then: everything it keeps has been written.
    static void leaveWithoutWaiting(int status);

    // Marks the calling thread as running the render of control (which may
    // be null) for the scope's lifetime; restores its scheduling at the end.
    class Scope
    {
    public:
        explicit Scope(const std::shared_ptr<RenderControl> &control);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        std::shared_ptr<RenderControl> m_control;
        const RenderControl *m_previous = nullptr;
        // Inside another scope of the same render: the outer one owns the
        // thread's scheduling.
        bool m_nested = false;
    };

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<qint64> m_deadlineMs{-1};
    mutable QMutex m_mutex;
    enum class Run { NotStarted, Running, Finished } m_run = Run::NotStarted;
    bool m_demoted = false;
#if defined(Q_OS_LINUX)
    pthread_t m_thread{};
    int m_policy = 0;
    sched_param m_param{};
#endif
};

using RenderControlPtr = std::shared_ptr<RenderControl>;
