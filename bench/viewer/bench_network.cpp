// The viewer against the document server through a flaky proxy on loopback:
// how many round trips page 1 costs at a 300 ms round trip, and, over 200
// pages read with 20 channels dropped in the middle of answers, how many
// pages were shown, how many view registrations were lost and the longest
// wait for a page whose fetch met a drop.
//
//     build/bin/bench_network

#include "readerlaunchfile.h"
#include "viewerservices.h"
#include "accesstrail.h"
#include "app/eventlog.h"
#include "config/vellumosettings.h"
#include "connection/connection.h"
#include "connection/connectionmanager.h"
#include "connection/registrar.h"
#include "docserverprocess.h"
#include "eventwait.h"
#include "document/document.h"
#include "flakyproxy.h"
#include "renderedpage.h"
#include "testenvironment.h"
#include "ui/documentwidget.h"
#include "ui/navigator.h"
#include "ui/pagescene.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int RoundTrip = 300;
constexpr int Pages = 200;
constexpr int Drops = 20;
constexpr int BookPages = 40;

QString launchFile(const QTemporaryDir &dir, quint16 port)
{
    return writeReaderLaunchFile(dir.filePath("bench.vmo"), port, QStringLiteral("/book.pdf"));
}

// Launch file to page 1's image on screen, through a proxy that delays each
// direction by half the round trip; in round trips.
double roundTripsToPageOne(const QTemporaryDir &dir, quint16 serverPort)
{
    FlakyProxy::Options options;
    options.latencyMs = RoundTrip / 2;
    FlakyProxy proxy(loopbackUrl(serverPort), options);
    ViewerServices services;
    DocumentWidget widget;
    services.attach(widget);
    widget.resize(1000, 800);
    widget.show();
    auto *scene = qobject_cast<PageScene *>(widget.findChild<QGraphicsView *>("graphicsView")->scene());
    const qint64 before = scene->pageItem()->pixmap().cacheKey();
    QElapsedTimer clock;
    clock.start();
    widget.openFile(launchFile(dir, proxy.url().port()));
    bool shown = false;
    waitUntil([&] {
        const QPixmap pixmap = scene->pageItem()->pixmap();
        shown = pixmap.cacheKey() != before && isRenderedPage(pixmap.toImage());
        return shown;
    }, 30000);
    return shown ? clock.nsecsElapsed() / 1e6 / RoundTrip : -1;
}

struct DropRun
{
    int shown = 0;
    int lost = 0;
    double longestWaitAfterDrop = 0;
    int drops = 0;
};

// Pages 1..40 of the book read five times over, each page fetched again (no
// page cache), each view registered; the proxy drops 20 channels in the
// middle of answers on the way.
DropRun readThroughDrops(quint16 serverPort, const QString &database)
{
    DropRun run;
    FlakyProxy::Options options;
    options.seed = 200;
    options.drops = Drops;
    options.dropEvery = 12;
    FlakyProxy proxy(loopbackUrl(serverPort), options);
    ConnectionManager connections;
    QUrl address = proxy.url();
    address.setUserName(QStringLiteral("reader@main"));
    address.setPassword(QStringLiteral("reader"));
    QSharedPointer<Connection> connection = connections.connection(ServerConfiguration(address));
    QUrl url = proxy.url();
    url.setPath(QStringLiteral("/book.pdf"));
    url.setQuery(QStringLiteral("version=1"));
    QSharedPointer<Document> document(new Document(connection, url), &QObject::deleteLater);
    document->open();
    waitUntil([&] { return document->state() == Document::Opened; }, 30000);
    if (document->state() != Document::Opened)
        return run;
    document->setPageCacheLimit(0);
    const int trailBefore = int(accessTrail(database, QStringLiteral("reader")).size());

    QList<AccessEntry> expected;
    for (int i = 0; i < Pages; ++i) {
        const int page = i % BookPages + 1;
        const int dropsBefore = int(proxy.droppedCalls().size());
        QElapsedTimer clock;
        clock.start();
        // Held as the view holds the page on screen: with no page cache a
        // thumbnail arriving next would otherwise push it out before it is
        // looked at.
        document->pinPage(quint32(page));
        document->sendPageRequest(quint32(page));
        // The strip's next few thumbnails in the background.
        for (int next = page + 1; next <= std::min(BookPages, page + 3); ++next)
            document->sendBackgroundPageRequest(quint32(next));
        waitUntil([&] { return document->hasPage(quint32(page)); }, 60000);
        const bool arrived = document->hasPage(quint32(page));
        document->unpinPage(quint32(page));
        if (!arrived)
            continue;
        const double waited = clock.nsecsElapsed() / 1e6;
        if (proxy.droppedCalls().size() > dropsBefore)
            run.longestWaitAfterDrop = std::max(run.longestWaitAfterDrop, waited);
        ++run.shown;
        document->registerPageView(page);
        expected.append({QStringLiteral("view"), page});
        // The next page's request must not find this one held.
        for (int next = page + 1; next <= std::min(BookPages, page + 3); ++next)
            document->cancelPageRequest(quint32(next), false);
    }
    waitUntil([&] { return connection->registrar()->isEmpty(); }, 60000);
    run.drops = int(proxy.droppedCalls().size());
    const QList<AccessEntry> recorded =
        withoutRepeats(accessTrail(database, QStringLiteral("reader")).mid(trailBefore));
    // A view of a page that was shown and is not found in order counts as
    // lost; a page never shown is counted by the shown figure alone.
    int found = 0;
    for (const AccessEntry &entry : recorded) {
        if (found < expected.size() && entry == expected.at(found))
            ++found;
    }
    run.lost = int(expected.size()) - found;
    document->close();
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect=false"));
    TestEnvironment::isolateSettings();
    QTemporaryDir dir;
    const QString configFile = writeDemoConfig(dir.path());
    if (configFile.isEmpty())
        return std::fprintf(stderr, "no sample configuration; build the project first\n"), 1;
    QProcess server;
    const quint16 port = startDocServer(server, configFile);
    if (port == 0)
        return std::fprintf(stderr, "the document server did not start\n"), 1;

    const double roundTrips = roundTripsToPageOne(dir, port);
    const DropRun run = readThroughDrops(port, QDir(dir.path()).filePath(QStringLiteral("baskets.sqlite")));

    std::printf("viewer through a flaky proxy to the document server on loopback\n");
    std::printf("  round trips to page 1 at 300 ms                    %8.2f\n", roundTrips);
    std::printf("  registrations lost over 200 pages with 20 drops    %8d\n", run.lost);
    std::printf("  pages shown over 200 pages with 20 drops           %8d\n", run.shown);
    std::printf("  longest wait for a page after a drop               %8.1f ms\n", run.longestWaitAfterDrop);
    std::printf("  (channels dropped in the middle of an answer: %d)\n", run.drops);
    server.terminate();
    server.waitForFinished();
    return 0;
}
