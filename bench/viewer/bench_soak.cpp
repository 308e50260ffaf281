// Whether the viewer's memory stays bounded over a long scanned book: a
// 1,000-page book of large JPEG scans, generated for the run and served by
// the development document server on loopback, is paged through from first
// to last page in the viewer window, once with the thumbnail strip shown and
// once with it hidden, each page waited for until it is shown. Prints the
// resident size after the first and the last page of each pass, the peak,
// the growth over the pass that grew more, the time per page, and every
// request the server never answered. Over more than 1,000 pages also the
// growth from page 1000 to the last page with the side panel shown, when
// page and thumbnail caches have long been full and memory should stay flat.
//
//     build/bin/bench_soak [PAGES [PAGE-CACHE-MB]]      (the figure: bench_soak 3000)
//
// The page cache has the viewer's default size unless PAGE-CACHE-MB is given.

#include "scannedbook.h"
#include "readerlaunchfile.h"
#include "viewerservices.h"
#include "diagnostics/eventlog.h"
#include "config/vellumosettings.h"
#include "connection/connection.h"
#include "connection/connectionmanager.h"
#include "docserverprocess.h"
#include "document/document.h"
#include "document/pagerenderer.h"
#include "remoting/channelpool.h"
#include "remoting/request.h"
#include "testenvironment.h"
#include "ui/documentwidget.h"
#include "ui/navigator.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr int PageWaitMs = 60000;

// A field of /proc/self/status (VmRSS, VmHWM) in megabytes.
double statusMegabytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

// Bytes the C allocator has handed out and not had back, in megabytes: set
// against the resident size it tells memory still held by the program from
// memory the allocator keeps after it was freed.
double heapInUseMegabytes()
{
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1048576;
#else
    return -1;
#endif
}

// Runs the event loop until the viewer reports page on screen; false when
// it did not within the time limit. The loop sleeps between events, so the
// render threads have the machine's cores to themselves.
bool waitForShown(DocumentWidget &widget, int page)
{
    QEventLoop loop;
    bool shown = false;
    const auto connection = QObject::connect(&widget, &DocumentWidget::pageShown, &loop, [&](int number) {
        if (number == page) {
            shown = true;
            loop.quit();
        }
    });
    QTimer::singleShot(PageWaitMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return shown;
}

void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

QString launchFile(const QString &folder, quint16 port)
{
    return writeReaderLaunchFile(folder + QStringLiteral("/soak.vmo"), port, QStringLiteral("/scanbook.pdf"));
}

// From this page on the caches of a long book are full.
constexpr int SteadyPage = 1000;

struct Pass {
    QString name;
    double rssFirst = -1;
    double rssLast = -1;
    double rssAtSteadyPage = -1;
    double heapFirst = -1;
    double heapLast = -1;
    int pagesShown = 0;
    double seconds = 0;
    QList<double> pageMs;
    qint64 pageBytes = 0;
    qint64 cacheBytes = 0;
    double growth() const { return rssLast - rssFirst; }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // As the viewer does at start-up.
    PageRenderer::keepImageBuffersWarm();
    QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect=false"));
    const int pages = argc > 1 ? std::max(2, atoi(argv[1])) : 1000;
    const qint64 cacheMegabytes = argc > 2 ? std::max(1, atoi(argv[2])) : 0;
    TestEnvironment::isolateSettings();
    QTemporaryDir dir;
    const QString documents = dir.filePath(QStringLiteral("documents"));
    QDir().mkpath(documents);

    // The book is made for the run: a thousand scans are too big to keep.
    QElapsedTimer clock;
    clock.start();
    const QString book = documents + QStringLiteral("/scanbook.pdf");
    if (!generateScannedBook(book, pages))
        return std::fprintf(stderr, "the scanned book was not generated\n"), 1;
    std::printf("scanned book of %d pages generated in %.1f s: %.1f MB\n", pages, clock.elapsed() / 1000.0,
                QFileInfo(book).size() / 1048576.0);

    const QString configFile = writeDemoConfig(
        dir.path(), [&](QJsonObject &config) { config.insert(QStringLiteral("documents"), documents); });
    if (configFile.isEmpty())
        return std::fprintf(stderr, "no sample configuration; build the project first\n"), 1;
    QProcess server;
    const quint16 port = startDocServer(server, configFile);
    if (port == 0)
        return std::fprintf(stderr, "the document server did not start\n"), 1;

    ViewerServices services;
    if (cacheMegabytes > 0)
        services.settings.setPageCacheSize(cacheMegabytes * 1024 * 1024);
    DocumentWidget widget;
    services.attach(widget);
    widget.resize(1000, 800);
    QAction *panel = widget.findChild<QAction *>(QStringLiteral("actionExpandLeft"));
    QAction *next = widget.findChild<QAction *>(QStringLiteral("actionMoveNext"));
    Navigator *navigator = widget.findChild<Navigator *>(QStringLiteral("navigator"));
    if (!panel || !next || !navigator)
        return std::fprintf(stderr, "the viewer window lacks its side panel or paging controls\n"), 1;
    // The panel on its thumbnail tab, whatever the settings say.
    if (auto *tabs = widget.findChild<QTabWidget *>(QStringLiteral("tabWidget")))
        tabs->setCurrentWidget(widget.findChild<QWidget *>(QStringLiteral("tabThumbnails")));
    panel->setChecked(true);
    widget.show();
    widget.openFile(launchFile(dir.path(), port));
    if (!waitForShown(widget, 1) || !widget.document())
        return std::fprintf(stderr, "page 1 of the scanned book was not shown\n"), 1;
    std::printf("page cache limit %lld MB, window 1000 x 800, thumbnails at %g dpi\n",
                widget.document()->pageCacheLimit() / 1048576, 9.6);

    QList<Pass> passes;
    for (bool withPanel : {true, false}) {
        Pass pass;
        pass.name = withPanel ? QStringLiteral("side panel shown") : QStringLiteral("side panel hidden");
        panel->setChecked(withPanel);
        if (navigator->current() != 1) {
            navigator->setCurrent(1);
            if (!waitForShown(widget, 1))
                return std::fprintf(stderr, "page 1 was not shown again\n"), 1;
        }
        const QSharedPointer<Document> document = widget.document();
        pass.pageBytes += document->page(1).size();
        pass.pagesShown = 1;
        pass.rssFirst = statusMegabytes("VmRSS");
        pass.heapFirst = heapInUseMegabytes();
        clock.restart();
        for (int page = 2; page <= pages; ++page) {
            QElapsedTimer pageClock;
            pageClock.start();
            next->trigger();
            if (!waitForShown(widget, page)) {
                std::printf("  page %d was not shown within %d s; the pass stops there\n", page, PageWaitMs / 1000);
                break;
            }
            pass.pageMs << pageClock.nsecsElapsed() / 1e6;
            pass.pageBytes += document->page(quint32(page)).size();
            pass.pagesShown = page;
            if (page == SteadyPage)
                pass.rssAtSteadyPage = statusMegabytes("VmRSS");
        }
        pass.seconds = clock.elapsed() / 1000.0;
        pass.rssLast = statusMegabytes("VmRSS");
        pass.heapLast = heapInUseMegabytes();
        pass.cacheBytes = document->pageCacheBytes();
        passes << pass;

        std::printf("pass with the %s: pages 1..%d\n", qPrintable(pass.name), pass.pagesShown);
        std::printf("  resident after page 1      %8.1f MB\n", pass.rssFirst);
        std::printf("  resident after page %-4d   %8.1f MB\n", pass.pagesShown, pass.rssLast);
        std::printf("  growth                     %8.1f MB\n", pass.growth());
        std::printf("  heap in use, page 1 / %-4d %8.1f / %.1f MB (growth %.1f MB)\n", pass.pagesShown,
                    pass.heapFirst, pass.heapLast, pass.heapLast - pass.heapFirst);
        std::printf("  page cache at the end      %8.1f MB\n", pass.cacheBytes / 1048576.0);
        std::printf("  one-page PDF, mean         %8.1f KB\n",
                    pass.pageBytes / 1024.0 / std::max(1, pass.pagesShown));
        std::printf("  time per page, mean        %8.1f ms   (median %.1f ms, longest %.1f ms)\n",
                    pass.pageMs.isEmpty() ? -1.0 : pass.seconds * 1000 / pass.pageMs.size(), median(pass.pageMs),
                    pass.pageMs.isEmpty() ? -1.0 : *std::max_element(pass.pageMs.cbegin(), pass.pageMs.cend()));
        std::fflush(stdout);
    }

    std::printf("peak resident (VmHWM)        %8.1f MB\n", statusMegabytes("VmHWM"));
    const Pass &larger = *std::max_element(passes.cbegin(), passes.cend(), [](const Pass &a, const Pass &b) {
        return a.growth() < b.growth();
    });
    std::printf("larger growth: pass with the %s\n", qPrintable(larger.name));
    std::printf("memory growth over %d pages %.0f MB\n", larger.pagesShown, larger.growth());
    const Pass &shown = passes.first();
    if (shown.rssAtSteadyPage > 0 && shown.pagesShown > SteadyPage)
        std::printf("memory growth from page %d to page %d %.1f MB (side panel shown)\n", SteadyPage,
                    shown.pagesShown, shown.rssLast - shown.rssAtSteadyPage);

    // Whatever the last page set off (prefetches, access records) has had
    // time to come back; a request still pending now never will.
    idle(3000);
    const QList<Remoting::Request *> unfinished = widget.document()->connection()->pool()->pendingRequests();
    std::printf("unfinished requests %lld\n", qlonglong(unfinished.size()));
    for (const Remoting::Request *request : unfinished) {
        QStringList arguments;
        for (const QVariant &parameter : request->parameters())
            arguments << parameter.toString();
        std::printf("  %s.%s(%s)\n", qPrintable(request->service()), qPrintable(request->method()),
                    qPrintable(arguments.join(QStringLiteral(", "))));
    }

    server.terminate();
    server.waitForFinished();
    return 0;
}
