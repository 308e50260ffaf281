#include "diagnostics/starttrace.h"

#include <QByteArray>
#include <QFile>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include <time.h>

namespace Diagnostics {

namespace {

struct Step {
    const char *name;
    qint64 at;
};

struct Trace {
    std::mutex lock;
    std::array<Step, 32> steps{};
    int count = 0;
    bool written = false;
};

Trace &trace()
{
    static Trace instance;
    return instance;
}

const QByteArray &traceFile()
{
    static const QByteArray file = qgetenv("VELLUMO_START_TRACE");
    return file;
}

} // namespace

bool StartTrace::enabled()
{
    return !traceFile().isEmpty();
}

qint64 StartTrace::now()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return qint64(time.tv_sec) * 1000000 + time.tv_nsec / 1000;
}

void StartTrace::mark(const char *step)
{
    if (!enabled())
        return;
    const qint64 at = now();
    Trace &t = trace();
    const std::lock_guard<std::mutex> hold(t.lock);
    if (t.written || t.count == int(t.steps.size()))
        return;
    for (int i = 0; i < t.count; ++i) {
        if (std::strcmp(t.steps[size_t(i)].name, step) == 0)
            return;
    }
    t.steps[size_t(t.count++)] = Step{step, at};
}

void StartTrace::finish(const QRect &pageArea)
{
    if (!enabled())
        return;
    mark("page drawn");
    Trace &t = trace();
    const std::lock_guard<std::mutex> hold(t.lock);
    if (std::exchange(t.written, true))
        return;
    QByteArray text;
    // Microseconds of CLOCK_MONOTONIC, one step a line, in the order noted.
    for (int i = 0; i < t.count; ++i)
        text += QByteArray::number(t.steps[size_t(i)].at) + ' ' + t.steps[size_t(i)].name + '\n';
    text += "area " + QByteArray::number(pageArea.x()) + ' ' + QByteArray::number(pageArea.y()) + ' '
            + QByteArray::number(pageArea.width()) + ' ' + QByteArray::number(pageArea.height()) + '\n';
    QFile file(QString::fromLocal8Bit(traceFile()));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

} // namespace Diagnostics
