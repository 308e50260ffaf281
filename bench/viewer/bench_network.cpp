// The viewer against the document server through a flaky proxy on loopback:
// how many round trips page 1 costs at a 300 ms round trip, and, over 200
// pages read with 20 channels dropped in the middle of answers, how many
// pages were shown, how many view registrations were lost or repeated and
// the longest wait for a page whose fetch met a drop. Then the access
// records' hard cases, in real time: a viewer killed with records pending
// and started again, a minute against a server that drops the channel on
// one request, a server stopped (SIGSTOP) while a page is on its way, and
// quitting with records pending.
//
//     build/bin/bench_network

#include "readerlaunchfile.h"
#include "viewerservices.h"
#include "accesstrail.h"
#include "diagnostics/eventlog.h"
#include "config/vellumosettings.h"
#include "connection/connection.h"
#include "connection/connectionmanager.h"
#include "connection/registrar.h"
#include "docserverprocess.h"
#include "eventwait.h"
#include "document/document.h"
#include "connection/outbox.h"
#include "flakyproxy.h"
#include "outboxwriter.h"
#include "testpeer.h"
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

#include <signal.h>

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
    int repeated = 0;
    double longestWaitAfterDrop = 0;
    int drops = 0;
    int droppedRegistrations = 0; // drops whose answer was a registration's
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
    for (const FlakyProxy::Call &call : proxy.droppedCalls())
        run.droppedRegistrations += call.method.startsWith(QLatin1String("register"));
    const QList<AccessEntry> recorded =
        withoutRepeats(accessTrail(database, QStringLiteral("reader")).mid(trailBefore), &run.repeated);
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

QUrl readerAddress(quint16 port)
{
    QUrl address = loopbackUrl(port);
    address.setUserName(QStringLiteral("reader@main"));
    address.setPassword(QStringLiteral("reader"));
    return address;
}

QUrl bookUrl(quint16 port)
{
    QUrl url = loopbackUrl(port);
    url.setPath(QStringLiteral("/book.pdf"));
    url.setQuery(QStringLiteral("version=1"));
    return url;
}

// A viewer (this program in its writer role) writes 20 page views to the
// outbox while its server is out of reach and is killed (SIGKILL); the next
// viewer logs in and delivers. Views missing from the server's trail.
int lostOverKill(const QTemporaryDir &dir, quint16 port, const QString &database)
{
    constexpr int Views = 20;
    const QString outboxFile = dir.filePath(QStringLiteral("kill-outbox.sqlite"));
    const QString server = QStringLiteral("127.0.0.1:%1").arg(port);
    const int trailBefore = int(accessTrail(database, QStringLiteral("reader")).size());
    QProcess viewer;
    viewer.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--outbox-writer"), outboxFile, server, QStringLiteral("reader@main"),
                  bookUrl(port).toString(), QString::number(Views)});
    QByteArray said;
    while (!said.contains("stored") && viewer.waitForReadyRead(10000))
        said += viewer.readAllStandardOutput();
    viewer.kill();
    viewer.waitForFinished();
    if (!said.contains("stored"))
        return -1;

    Outbox outbox(outboxFile);
    ConnectionManager connections;
    connections.setOutbox(&outbox);
    QSharedPointer<Connection> connection = connections.connection(ServerConfiguration(readerAddress(port)));
    connection->reconnectNow();
    waitUntil([&] { return accessTrail(database, QStringLiteral("reader")).size() >= trailBefore + Views; }, 30000);
    const QList<AccessEntry> recorded = accessTrail(database, QStringLiteral("reader")).mid(trailBefore);
    int lost = 0;
    for (int page = 1; page <= Views; ++page)
        lost += !recorded.contains(AccessEntry{QStringLiteral("view"), page});
    return lost;
}

// One minute against a server that drops the channel every time one
// registration is sent (other registrations are answered): the connections
// it sees.
int connectionsAgainstADropper()
{
    TestPeer peer;
    peer.reply(QStringLiteral("User"), QStringLiteral("checkVersion"), true);
    peer.reply(QStringLiteral("User"), QStringLiteral("auth"), QVariantMap{});
    peer.drop(QStringLiteral("Document"), QStringLiteral("registerPageAccess"));
    peer.reply(QStringLiteral("Document"), QStringLiteral("registerDocumentAccess"), true);
    ConnectionManager connections;
    QUrl address = peer.url();
    address.setUserName(QStringLiteral("reader@main"));
    address.setPassword(QStringLiteral("reader"));
    QSharedPointer<Connection> connection = connections.connection(ServerConfiguration(address));
    QObject reading;
    connection->addOpenDocument(&reading);
    Registration view;
    view.method = QStringLiteral("registerPageAccess");
    QUrl withAction = bookUrl(peer.port());
    withAction.setQuery(QStringLiteral("version=1&action=view"));
    view.parameters = {withAction, quint32(1), true};
    view.document = bookUrl(peer.port());
    view.action = QStringLiteral("view");
    view.page = 1;
    view.time = QDateTime::currentDateTime();
    connection->registerAccess(view);
    // One other record every ten seconds, as a reader turning pages would.
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, connection.data(), [&] {
        Registration opened = view;
        opened.method = QStringLiteral("registerDocumentAccess");
        opened.parameters = {withAction, true};
        opened.page = 0;
        connection->registerAccess(opened);
    });
    other.start(10000);
    QElapsedTimer clock;
    clock.start();
    waitUntil([&] { return clock.elapsed() >= 60000; }, 61000);
    const int count = peer.connectionCount();
    connection->removeOpenDocument(&reading);
    return count;
}

// The server stops (SIGSTOP) while the reader waits for a page: seconds
// until the viewer gives the link up; then the server goes on (SIGCONT) and
// the page arrives.
double secondsToNoticeAStoppedServer(QProcess &server, quint16 port, bool *resumed)
{
    *resumed = false;
    ConnectionManager connections;
    QSharedPointer<Connection> connection = connections.connection(ServerConfiguration(readerAddress(port)));
    QSharedPointer<Document> document(new Document(connection, bookUrl(port)), &QObject::deleteLater);
    document->open();
    waitUntil([&] { return document->state() == Document::Opened; }, 30000);
    if (document->state() != Document::Opened)
        return -1;
    document->setPageCacheLimit(0);
    QElapsedTimer clock;
    bool noticed = false;
    QObject::connect(connection.data(), &Connection::linkLost, connection.data(), [&] { noticed = true; });
    ::kill(pid_t(server.processId()), SIGSTOP);
    clock.start();
    document->sendPageRequest(7);
    waitUntil([&] { return noticed; }, 120000);
    const double seconds = noticed ? clock.nsecsElapsed() / 1e9 : -1;
    ::kill(pid_t(server.processId()), SIGCONT);
    waitUntil([&] { return document->hasPage(7); }, 120000);
    *resumed = document->hasPage(7);
    document->close();
    return seconds;
}

// Quitting with records pending on a server that does not answer them: the
// quit sequence of the application (deliver at once for at most 2 s, keep
// the rest in the outbox), in ms.
double quitWithRecordsPending(const QTemporaryDir &dir)
{
    TestPeer peer;
    peer.reply(QStringLiteral("User"), QStringLiteral("checkVersion"), true);
    peer.reply(QStringLiteral("User"), QStringLiteral("auth"), QVariantMap{});
    peer.silence(QStringLiteral("Document"), QStringLiteral("registerPageAccess"));
    auto *outbox = new Outbox(dir.filePath(QStringLiteral("quit-outbox.sqlite")));
    ConnectionManager connections;
    connections.setOutbox(outbox);
    QSharedPointer<Connection> connection = connections.connection(ServerConfiguration(readerAddress(peer.port())));
    for (int page = 1; page <= 2; ++page) {
        Registration view;
        view.method = QStringLiteral("registerPageAccess");
        QUrl withAction = bookUrl(peer.port());
        withAction.setQuery(QStringLiteral("version=1&action=view"));
        view.parameters = {withAction, quint32(page), true};
        view.document = bookUrl(peer.port());
        view.action = QStringLiteral("view");
        view.page = page;
        view.time = QDateTime::currentDateTime();
        connection->registerAccess(view);
    }
    waitUntil([&] { return !peer.requests().isEmpty() && peer.requests().last().request.method() == QLatin1String("registerPageAccess"); }, 10000);
    QElapsedTimer clock;
    clock.start();
    connection.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    connections.finishRegistrations();
    delete outbox;
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--outbox-writer") == 0) {
        QCoreApplication writer(argc, argv);
        return runOutboxWriter(writer.arguments().mid(2));
    }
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
    const QString database = QDir(dir.path()).filePath(QStringLiteral("baskets.sqlite"));
    const DropRun run = readThroughDrops(port, database);
    const int lostOverKillAndRestart = lostOverKill(dir, port, database);
    const int connections = connectionsAgainstADropper();
    bool resumed = false;
    const double notice = secondsToNoticeAStoppedServer(server, port, &resumed);
    const double quit = quitWithRecordsPending(dir);

    std::printf("viewer through a flaky proxy to the document server on loopback\n");
    std::printf("  round trips to page 1 at 300 ms                    %8.2f\n", roundTrips);
    std::printf("  registrations lost over 200 pages with 20 drops    %8d\n", run.lost);
    std::printf("  pages shown over 200 pages with 20 drops           %8d\n", run.shown);
    std::printf("  longest wait for a page after a drop               %8.1f ms\n", run.longestWaitAfterDrop);
    std::printf("  duplicate registrations over 200 pages with 20 drops %6d\n", run.repeated);
    std::printf("  (channels dropped in the middle of an answer: %d, %d of them a registration's)\n", run.drops,
                run.droppedRegistrations);
    std::printf("access records\n");
    std::printf("  registrations lost over a viewer kill and restart  %8d\n", lostOverKillAndRestart);
    std::printf("  connections opened in 60 s against a server that drops one request %d\n", connections);
    std::printf("  seconds to notice a server that stopped answering  %8.1f%s\n", notice,
                resumed ? "" : " (reading did not resume)");
    std::printf("  quit with records pending, ms                      %8.0f\n", quit);
    server.terminate();
    server.waitForFinished();
    return 0;
}
