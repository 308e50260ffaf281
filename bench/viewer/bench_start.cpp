// From starting the viewer to its first page on screen, as a reader who
// clicks a launch file meets it: the real program in a real window on an X
// server with a window manager, against the development document server.
//
//     build/bin/bench_start [ROUNDS]
//
// Started without a display it runs itself on one (xvfb-run and openbox).
// Each round starts a fresh viewer with a fresh home folder. The viewer,
// asked through VELLUMO_START_TRACE, writes when each step of its start
// happened and where the page is on screen; the screen's own account comes
// from X DAMAGE: the last drawing into the page's area before it settles is
// when the reader saw the page. The listener only records the events the X
// server sends; it never reads the screen, which would take a core from the
// viewer.

#include "docserverprocess.h"
#include "readerlaunchfile.h"
#include "scannedbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include <time.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace {

qint64 monotonicMicroseconds()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return qint64(time.tv_sec) * 1000000 + time.tv_nsec / 1000;
}

struct Damage {
    qint64 at;
    QRect area;
};

// Every area the X server reports drawn on the screen, with when it came.
class DamageListener
{
public:
    bool start()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return false;
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!extension || !extension->present)
            return false;
        m_firstEvent = extension->first_event;
        xcb_damage_query_version_reply_t *version = xcb_damage_query_version_reply(
            m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr);
        if (!version)
            return false;
        free(version);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const xcb_damage_damage_t damage = xcb_generate_id(m_connection);
        // Raw rectangles: every drawing reported as it happens, with no
        // request back to the server to acknowledge it.
        xcb_damage_create(m_connection, damage, screen->root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(m_connection);
        m_thread = QThread::create([this] { listen(); });
        m_thread->start();
        return true;
    }

    ~DamageListener()
    {
        if (m_thread) {
            m_stop = true;
            // Closing the socket ends the wait for events with an error.
            ::shutdown(xcb_get_file_descriptor(m_connection), SHUT_RDWR);
            m_thread->wait(2000);
            delete m_thread;
        }
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    void clear()
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_events.clear();
    }

    std::vector<Damage> events() const
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_events;
    }

private:
    void listen()
    {
        while (!m_stop) {
            xcb_generic_event_t *event = xcb_wait_for_event(m_connection);
            if (!event)
                return;
            const qint64 at = monotonicMicroseconds();
            if ((event->response_type & 0x7f) == m_firstEvent + XCB_DAMAGE_NOTIFY) {
                const auto *notify = reinterpret_cast<xcb_damage_notify_event_t *>(event);
                const QRect area(notify->area.x, notify->area.y, notify->area.width, notify->area.height);
                const std::lock_guard<std::mutex> hold(m_lock);
                m_events.push_back(Damage{at, area});
            }
            free(event);
        }
    }

    xcb_connection_t *m_connection = nullptr;
    uint8_t m_firstEvent = 0;
    QThread *m_thread = nullptr;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::vector<Damage> m_events;
};

// What the viewer noted of its start: step name to microseconds, and the
// page's area on screen.
struct Trace {
    QHash<QString, qint64> steps;
    QStringList order;
    QRect area;
    bool valid = false;
};

Trace readTrace(const QString &name)
{
    Trace trace;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return trace;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char(' '));
        if (fields.first() == QLatin1String("area") && fields.size() == 5) {
            trace.area = QRect(fields[1].toInt(), fields[2].toInt(), fields[3].toInt(), fields[4].toInt());
            trace.valid = true;
        } else if (fields.size() >= 2) {
            const QString step = line.section(QLatin1Char(' '), 1);
            trace.steps.insert(step, fields.first().toLongLong());
            trace.order << step;
        }
    }
    return trace;
}

struct Round {
    double stamped = -1;   // the viewer's own note that the page went to the screen
    double onScreen = -1;  // the last drawing into the page's area
    double login = -1;     // the server's time for the login
    Trace trace;
    qint64 startedAt = 0;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The server's verbose account of each call ends with its time; the login
// of one round is the last one ("auth").
double lastLoginMilliseconds(QProcess &server)
{
    double login = -1;
    // Nothing here runs an event loop: what the server wrote is collected
    // now.
    while (server.waitForReadyRead(100)) {
    }
    static const QRegularExpression pattern(QStringLiteral("User\\.auth .* in ([0-9.]+) ms"));
    const QString text = QString::fromUtf8(server.readAllStandardError());
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch())
            login = match.captured(1).toDouble();
    }
    return login;
}

Round runOnce(const QString &launch, bool panel, const QString &folder, DamageListener &damage, QProcess &server)
{
    Round round;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + QStringLiteral("/config/Korvane"));
    QDir().mkpath(folder + QStringLiteral("/system"));
    {
        QSettings user(folder + QStringLiteral("/config/Korvane/Vellumo.conf"), QSettings::IniFormat);
        user.setValue(QStringLiteral("1.80/Main window/Panels/Visible"), panel);
    }
    const QString traceFile = folder + QStringLiteral("/trace");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folder);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("VELLUMO_SYSTEM_SETTINGS"), folder + QStringLiteral("/system"));
    environment.insert(QStringLiteral("VELLUMO_START_TRACE"), traceFile);
    QDir().mkpath(folder + QStringLiteral("/runtime"));
    QFile::setPermissions(folder + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                   | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess viewer;
    viewer.setProcessEnvironment(environment);
    viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    viewer.setStandardOutputFile(QProcess::nullDevice());
    server.readAllStandardError();
    damage.clear();

    round.startedAt = monotonicMicroseconds();
    viewer.start(QStringLiteral(VELLUMO_VIEWER_EXE), {launch});
    // The viewer writes its note once the page is on its way to the screen.
    const qint64 giveUp = round.startedAt + 20000000;
    while (!QFile::exists(traceFile) && monotonicMicroseconds() < giveUp)
        QThread::msleep(5);
    QThread::msleep(20);
    round.trace = readTrace(traceFile);
    // Settled: nothing drawn into the page for half a second.
    const auto lastInArea = [&] {
        qint64 last = 0;
        for (const Damage &event : damage.events())
            if (event.area.intersects(round.trace.area))
                last = std::max(last, event.at);
        return last;
    };
    if (round.trace.valid) {
        const qint64 settleBy = monotonicMicroseconds() + 5000000;
        while (monotonicMicroseconds() < settleBy) {
            const qint64 last = lastInArea();
            if (last > 0 && monotonicMicroseconds() - last > 500000)
                break;
            QThread::msleep(50);
        }
        // The page's own drawing: the last into its area at most 200 ms
        // after the viewer's note (later ones are other parts repainting,
        // say a tooltip or the thumbnails beside it, never the page).
        const qint64 drawn = round.trace.steps.value(QStringLiteral("page drawn"));
        qint64 onScreen = 0;
        for (const Damage &event : damage.events())
            if (event.area.intersects(round.trace.area) && event.at <= drawn + 200000)
                onScreen = std::max(onScreen, event.at);
        round.stamped = (drawn - round.startedAt) / 1000.0;
        round.onScreen = onScreen > 0 ? (onScreen - round.startedAt) / 1000.0 : -1;
    }
    viewer.terminate();
    if (!viewer.waitForFinished(5000)) {
        viewer.kill();
        viewer.waitForFinished(2000);
    }
    round.login = lastLoginMilliseconds(server);
    return round;
}

void report(const QString &label, const std::vector<Round> &rounds)
{
    std::vector<double> screen, stamped, login;
    for (const Round &round : rounds) {
        if (round.onScreen >= 0)
            screen.push_back(round.onScreen);
        if (round.stamped >= 0)
            stamped.push_back(round.stamped);
        if (round.login >= 0)
            login.push_back(round.login);
    }
    if (screen.empty()) {
        std::printf("%s: no page was seen on screen\n", qPrintable(label));
        return;
    }
    const auto [low, high] = std::minmax_element(screen.begin(), screen.end());
    std::printf("%s: %.0f ms (median of %zu, %.0f to %.0f)\n", qPrintable(label), median(screen), screen.size(),
                *low, *high);
    std::printf("  the viewer's own note of the same: %.0f ms\n", median(stamped));
    if (!login.empty())
        std::printf("  without the server's login (%.0f ms): %.0f ms\n", median(login), median(screen) - median(login));

    // Where the time went: each step's median, from the one before it.
    QStringList order;
    for (const Round &round : rounds)
        for (const QString &step : round.trace.order)
            if (!order.contains(step))
                order << step;
    std::vector<std::pair<double, QString>> steps;
    for (const QString &step : std::as_const(order)) {
        std::vector<double> at;
        for (const Round &round : rounds)
            if (round.trace.steps.contains(step))
                at.push_back((round.trace.steps.value(step) - round.startedAt) / 1000.0);
        steps.emplace_back(median(at), step);
    }
    std::sort(steps.begin(), steps.end());
    double before = 0;
    for (const auto &[at, step] : steps) {
        std::printf("    %-26s at %6.1f ms (+%.1f)\n", qPrintable(step), at, at - before);
        before = at;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // A display of its own, with a window manager, unless one is given.
    if (!qEnvironmentVariableIsSet("VELLUMO_ON_SCREEN")) {
        std::vector<char *> arguments{const_cast<char *>(VELLUMO_ON_SCREEN_SCRIPT)};
        for (int i = 0; i < argc; ++i)
            arguments.push_back(argv[i]);
        arguments.push_back(nullptr);
        execv(VELLUMO_ON_SCREEN_SCRIPT, arguments.data());
        std::perror("on-screen");
        return 1;
    }
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    DamageListener damage;
    if (!damage.start())
        return std::fprintf(stderr, "the X server has no DAMAGE extension\n"), 1;

    QTemporaryDir dir;
    const QString documents = dir.filePath(QStringLiteral("documents"));
    QDir().mkpath(documents);
    if (!QFile::copy(QStringLiteral(VELLUMO_SAMPLES_DIR "/documents/book.pdf"), documents + QStringLiteral("/book.pdf")))
        return std::fprintf(stderr, "no sample book; build the project first\n"), 1;
    for (const char *dpi : {"200", "600"}) {
        if (!generateScannedBook(documents + QStringLiteral("/scan%1.pdf").arg(QLatin1String(dpi)), 8,
                                 {QStringLiteral("--dpi"), QLatin1String(dpi), QStringLiteral("--grey")}))
            return std::fprintf(stderr, "the scanned book was not generated\n"), 1;
    }
    const QString configFile = writeDemoConfig(
        dir.path(), [&](QJsonObject &config) { config.insert(QStringLiteral("documents"), documents); });
    QProcess server;
    const quint16 port = startDocServer(server, configFile, {QStringLiteral("--verbose")});
    if (port == 0)
        return std::fprintf(stderr, "the document server did not start\n"), 1;

    struct Case {
        const char *label;
        const char *document;
    };
    for (const Case &item : {Case{"sample book", "/book.pdf"}, Case{"600-dpi scan", "/scan600.pdf"},
                             Case{"200-dpi scan", "/scan200.pdf"}}) {
        const QString launch = writeReaderLaunchFile(
            dir.filePath(QStringLiteral("start.vmo")), port, QLatin1String(item.document));
        for (const bool panel : {true, false}) {
            std::vector<Round> results;
            // One round first that counts for nothing: the file cache warm,
            // as for a reader whose PC has started the viewer before.
            runOnce(launch, panel, dir.filePath(QStringLiteral("home")), damage, server);
            for (int i = 0; i < rounds; ++i)
                results.push_back(runOnce(launch, panel, dir.filePath(QStringLiteral("home")), damage, server));
            report(QStringLiteral("start to first page drawn, %1%2")
                       .arg(QLatin1String(item.label), panel ? QString() : QStringLiteral(", panel hidden")),
                   results);
            std::fflush(stdout);
        }
    }
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
