#pragma once

#include <QRect>

namespace Diagnostics {

// Where the time goes between starting the viewer and its first page on
// screen. Only when the environment variable VELLUMO_START_TRACE names a
// file: each step is noted once, in microseconds of the monotonic clock
// (the clock a benchmark that starts the viewer reads too), and the file is
// written once, when the first page's picture has been handed to the screen.
// Without the variable every call returns at once.
class StartTrace
{
public:
    static bool enabled();
    // step must be a literal: it is kept, not copied. Later marks of a step
    // already noted are ignored.
    static void mark(const char *step);
    // Notes "page drawn" and writes the file with the page's area in screen
    // coordinates, so the benchmark can check it against what the screen did.
    static void finish(const QRect &pageArea);
    static qint64 now();
};

} // namespace Diagnostics
