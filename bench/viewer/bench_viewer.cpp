// How quickly the viewer shows pages against the development document server
// on loopback: from a launch file to its first page, and from a page change to
// the new page, for a page already held, for one not yet fetched (after the
// viewer's 500 ms rest while the reader flips) and for the next page in
// reading order; with the side panel hidden also paging at 600 %, the longest
// stall of the event loop while zooming in there and paging, and the peak
// memory of that run. The same with the side panel hidden on a 40-page book
// scanned at 600 dpi (grey JPEG pages, made by the sample generator into a
// temporary folder for the run), and how long the side panel takes to draw
// the thumbnails of all its pages.
//
//     build/bin/bench_viewer [ROUNDS]

#include "scannedbook.h"
#include "readerlaunchfile.h"
#include "viewerservices.h"
#include "diagnostics/eventlog.h"
#include "config/vellumosettings.h"
#include "connection/connectionmanager.h"
#include "docserverprocess.h"
#include "eventwait.h"
#include "renderedpage.h"
#include "testenvironment.h"
#include "ui/documentwidget.h"
#include "ui/navigator.h"
#include "ui/pagescene.h"
#include "ui/scaler.h"
#include "ui/thumbnailpanel.h"
#include "document/pagerenderer.h"
#include "document/thumbnailmodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTabWidget>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <cstdio>

namespace {

struct Viewer {
    DocumentWidget *widget;
    Scaler *scaler() const { return widget->findChild<Scaler *>("scaler"); }
    QAction *action(const char *name) const { return widget->findChild<QAction *>(name); }
    PageScene *scene() const
    {
        return qobject_cast<PageScene *>(widget->findChild<QGraphicsView *>("graphicsView")->scene());
    }
    Navigator *navigator() const { return widget->findChild<Navigator *>("navigator"); }
};

// Milliseconds until the given page's image (not its placeholder) is shown.
double waitForPage(const Viewer &viewer, int page, qint64 previousKey, const QElapsedTimer &clock)
{
    const bool shown = waitUntil(
        [&] {
            const QPixmap pixmap = viewer.scene()->pageItem()->pixmap();
            return viewer.navigator()->current() == page && pixmap.cacheKey() != previousKey
                && isRenderedPage(pixmap.toImage());
        },
        20000 - int(clock.elapsed()));
    return shown ? clock.nsecsElapsed() / 1e6 : -1;
}

// Milliseconds from act until the viewer reports the page current then on
// screen (its image, or every visible tile of it). Listening starts before
// act: a page rendered ahead is shown within it.
double timeUntilShown(const Viewer &viewer, const std::function<void()> &act)
{
    QList<int> shownPages;
    const auto connection =
        QObject::connect(viewer.widget, &DocumentWidget::pageShown, [&](int number) { shownPages << number; });
    QElapsedTimer clock;
    clock.start();
    act();
    const int page = viewer.navigator()->current();
    const bool shown = waitUntil([&] { return shownPages.contains(page); }, 20000);
    QObject::disconnect(connection);
    return shown ? clock.nsecsElapsed() / 1e6 : -1;
}

// The longest gap between the ticks of a 1 ms timer while it runs.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.nsecsElapsed() / 1e6);
            m_clock.restart();
        });
        m_clock.start();
        m_timer.start();
    }
    double longest() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
};

// Resets the process's peak resident size (Linux), so that the next reading
// covers one run only.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double peakMemoryMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

QString launchFile(const QTemporaryDir &dir, quint16 port, const QString &document)
{
    return writeReaderLaunchFile(dir.filePath(QStringLiteral("bench%1.vmo").arg(qHash(document))), port, document);
}

constexpr int ScannedPages = 40;

// The scanned book the figures prefixed "scanned:" are measured on, made by
// the sample generator into documents; false when it could not be made.
bool writeScannedBook(const QString &documents)
{
    return generateScannedBook(documents + QStringLiteral("/scan600.pdf"), ScannedPages,
                               {QStringLiteral("--dpi"), QStringLiteral("600"), QStringLiteral("--grey")});
}

// Milliseconds from opening launch with the side panel shown on its
// thumbnails, in a window tall enough to show every page's, until each of
// them is drawn; -1 when they were not within a minute.
double thumbnailsDrawn(const QString &launch, int pages)
{
    ViewerServices services;
    DocumentWidget widget;
    services.attach(widget);
    widget.resize(1280, 3200);
    if (auto *tabs = widget.findChild<QTabWidget *>(QStringLiteral("tabWidget")))
        tabs->setCurrentWidget(widget.findChild<QWidget *>(QStringLiteral("tabThumbnails")));
    if (QAction *left = widget.findChild<QAction *>("actionExpandLeft"))
        left->setChecked(true);
    widget.show();
    auto *panel = widget.findChild<ThumbnailPanel *>(QStringLiteral("thumbnailPanel"));
    if (!panel)
        return -1;
    QElapsedTimer clock;
    clock.start();
    widget.openFile(launch);
    const bool drawn = waitUntil(
        [&] {
            for (int page = 1; page <= pages; ++page)
                if (!panel->model()->hasThumbnail(page))
                    return false;
            return true;
        },
        60000);
    return drawn ? clock.nsecsElapsed() / 1e6 : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // As the viewer does at start-up: a 600-dpi scan's renders are buffers
    // of tens of megabytes.
    PageRenderer::keepImageBuffersWarm();
    // The viewer's own wiring to the application's error slot is absent here.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect=false"));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    TestEnvironment::isolateSettings();
    QTemporaryDir dir;

    // The sample book beside a scanned book made for the run: 600-dpi scans
    // are too big to keep among the samples every build makes.
    const QString documents = dir.filePath(QStringLiteral("documents"));
    QDir().mkpath(documents);
    if (!QFile::copy(QStringLiteral(VELLUMO_SAMPLES_DIR "/documents/book.pdf"), documents + QStringLiteral("/book.pdf")))
        return std::fprintf(stderr, "no sample book; build the project first\n"), 1;
    QElapsedTimer generation;
    generation.start();
    if (!writeScannedBook(documents))
        return std::fprintf(stderr, "the scanned book was not generated\n"), 1;
    std::printf("scanned book of %d A4 pages at 600 dpi, grey JPEG, generated in %.1f s: %.1f MB\n", ScannedPages,
                generation.elapsed() / 1000.0,
                QFileInfo(documents + QStringLiteral("/scan600.pdf")).size() / 1048576.0);

    const QString configFile = writeDemoConfig(
        dir.path(), [&](QJsonObject &config) { config.insert(QStringLiteral("documents"), documents); });
    if (configFile.isEmpty())
        return std::fprintf(stderr, "no sample configuration; build the project first\n"), 1;

    QProcess server;
    const quint16 port = startDocServer(server, configFile);
    if (port == 0)
        return std::fprintf(stderr, "the document server did not start\n"), 1;

    struct Run {
        QString launch;
        bool panel;
        const char *prefix;
    };
    const QString book = launchFile(dir, port, QStringLiteral("/book.pdf"));
    const QString scanned = launchFile(dir, port, QStringLiteral("/scan600.pdf"));
    for (const Run &run : {Run{book, false, ""}, Run{book, true, ""}, Run{scanned, false, "scanned: "}}) {
    const bool panel = run.panel;
    QList<double> opened, held, fetched, next, zoomedChange, stall, memory;
    for (int round = 0; round < rounds; ++round) {
        // A fresh viewer and connection each round, as a reader starting over.
        ViewerServices services;
        DocumentWidget widget;
        services.attach(widget);
        widget.resize(1000, 800);
        // The thumbnail strip fetches visible pages in the background, which
        // can bring a page before the rest timer asks for it.
        if (QAction *left = widget.findChild<QAction *>("actionExpandLeft"))
            left->setChecked(panel);
        widget.show();
        Viewer viewer{&widget};

        QElapsedTimer clock;
        clock.start();
        widget.openFile(run.launch);
        opened << waitForPage(viewer, 1, viewer.scene()->pageItem()->pixmap().cacheKey(), clock);

        // A page not fetched yet: 2 + round keeps every round on a new page.
        const int fresh = 2 + round;
        qint64 key = viewer.scene()->pageItem()->pixmap().cacheKey();
        clock.restart();
        viewer.navigator()->setCurrent(fresh);
        fetched << waitForPage(viewer, fresh, key, clock);

        // Back to page 1, which the document holds.
        key = viewer.scene()->pageItem()->pixmap().cacheKey();
        clock.restart();
        viewer.navigator()->setCurrent(1);
        held << waitForPage(viewer, 1, key, clock);

        // Reading on: the reader looks at page 1 for a second, then presses
        // Page Down.
        idleFor(1000);
        next << timeUntilShown(viewer, [&] { viewer.action("actionMoveNext")->trigger(); });

        if (panel)
            continue;
        // At 600 % in a 1280 x 1024 window: zooming in step by step, then
        // paging there after a second's reading each time.
        widget.resize(1280, 1024);
        idleFor(200);
        resetPeakMemory();
        StallMeter meter;
        for (qreal scale : {1.5, 2.0, 3.0, 4.0, 6.0})
            timeUntilShown(viewer, [&] { viewer.scaler()->setValue(scale); });
        QList<double> changes;
        for (int step = 0; step < 3; ++step) {
            idleFor(1000);
            changes << timeUntilShown(viewer, [&] { viewer.action("actionMoveNext")->trigger(); });
        }
        zoomedChange << median(changes);
        stall << meter.longest();
        memory << peakMemoryMegabytes();
    }
    const char *p = run.prefix;
    std::printf("viewer against the document server on loopback, %s, %d rounds, side panel %s, medians (ms)\n",
                *p ? "600-dpi scanned book" : "sample book", rounds,
                panel ? "shown (thumbnails fetch in the background)" : "hidden");
    std::printf("  %slaunch file to page 1 shown     %8.1f\n", p, median(opened));
    std::printf("  %spage change, page not fetched   %8.1f   (%+.1f over the 500 ms rest)\n", p, median(fetched),
                median(fetched) - 500);
    std::printf("  %spage change, page already held  %8.1f\n", p, median(held));
    std::printf("  %snext page in reading order      %8.1f\n", p, median(next));
    if (!panel) {
        std::printf("  %spage change at 600 %%            %8.1f\n", p, median(zoomedChange));
        std::printf("  %slongest event-loop stall at 600 %% %6.1f\n", p, median(stall));
        std::printf("  %speak memory at 600 %%            %8.1f MB\n", p, median(memory));
    }
    std::fflush(stdout);
    }

    // Every thumbnail of the scanned book on screen at once.
    QList<double> thumbnails;
    for (int round = 0; round < std::max(1, rounds / 2); ++round)
        thumbnails << thumbnailsDrawn(scanned, ScannedPages);
    std::printf("  scanned: thumbnails of %d pages       %8.1f   (from opening the launch file, side panel "
                "shown)\n",
                ScannedPages, median(thumbnails));

    server.terminate();
    server.waitForFinished();
    return 0;
}
