#pragma once
// Waiting in benchmarks as the viewer's own event loop waits: asleep until
// an event comes. A loop of processEvents() calls returns at once when
// nothing is pending, so it spins, and on a two-core machine the spinning
// thread takes a core from the renders and the server being measured.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// Handles events until done() holds or timeoutMs pass; whether done() held.
// A 1 ms tick bounds how late a condition that no event announces is seen.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(1);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Handles events for ms milliseconds, as a reader's pause does.
inline void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
