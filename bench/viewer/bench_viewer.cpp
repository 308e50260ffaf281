// How quickly the viewer shows pages against the development document server
// on loopback: from a launch file to its first page, and from a page change to
// the new page, for a page already held and for one not yet fetched. The first
// and the last include the viewer's 500 ms rest before it asks for a page.
//
//     build/bin/bench_viewer [ROUNDS]

#include "app/eventlog.h"
#include "config/vellumosettings.h"
#include "connection/connectionmanager.h"
#include "docserverprocess.h"
#include "renderedpage.h"
#include "testenvironment.h"
#include "ui/documentwidget.h"
#include "ui/navigator.h"
#include "ui/pagescene.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

struct Viewer {
    DocumentWidget *widget;
    PageScene *scene() const
    {
        return qobject_cast<PageScene *>(widget->findChild<QGraphicsView *>("graphicsView")->scene());
    }
    Navigator *navigator() const { return widget->findChild<Navigator *>("navigator"); }
};

// Milliseconds until the given page's image (not its placeholder) is shown.
double waitForPage(const Viewer &viewer, int page, qint64 previousKey, const QElapsedTimer &clock)
{
    while (clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const QPixmap pixmap = viewer.scene()->pageItem()->pixmap();
        if (viewer.navigator()->current() == page && pixmap.cacheKey() != previousKey && isRenderedPage(pixmap.toImage()))
            return clock.nsecsElapsed() / 1e6;
    }
    return -1;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

QString launchFile(const QTemporaryDir &dir, quint16 port)
{
    const QString name = dir.filePath("bench.vmo");
    QFile file(name);
    if (file.open(QIODevice::WriteOnly))
        file.write(QStringLiteral("<?xml version=\"1.0\"?><vmo><LMserver_path>127.0.0.1:%1</LMserver_path>"
                                  "<container_id>/book.pdf</container_id><login>reader@main</login>"
                                  "<password>reader</password><LMMajorVersion>1</LMMajorVersion></vmo>")
                       .arg(port)
                       .toUtf8());
    return name;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The viewer's own wiring to the application's error slot is absent here.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.core.qobject.connect=false"));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    TestEnvironment::isolateSettings();
    QTemporaryDir dir;

    const QString configFile = writeDemoConfig(dir.path());
    if (configFile.isEmpty())
        return std::fprintf(stderr, "no sample configuration; build the project first\n"), 1;

    QProcess server;
    const quint16 port = startDocServer(server, configFile);
    if (port == 0)
        return std::fprintf(stderr, "the document server did not start\n"), 1;
    const QString launch = launchFile(dir, port);

    for (bool panel : {false, true}) {
    QList<double> opened, held, fetched;
    for (int round = 0; round < rounds; ++round) {
        // A fresh viewer and connection each round, as a reader starting over.
        VellumoSettings settings;
        Diagnostics::EventLog log;
        log.setEnabled(false);
        QObject handler;
        ConnectionManager connections(&handler);
        DocumentWidget widget;
        widget.setServices(&connections, &settings, &log, &handler);
        widget.resize(1000, 800);
        // The thumbnail strip fetches visible pages in the background, which
        // can bring a page before the rest timer asks for it.
        if (QAction *left = widget.findChild<QAction *>("actionExpandLeft"))
            left->setChecked(panel);
        widget.show();
        Viewer viewer{&widget};

        QElapsedTimer clock;
        clock.start();
        widget.openFile(launch);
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
    }
    std::printf("viewer against the document server on loopback, %d rounds, side panel %s, medians (ms)\n",
                rounds, panel ? "shown (thumbnails fetch in the background)" : "hidden");
    std::printf("  launch file to page 1 shown     %8.1f   (%+.1f over the 500 ms rest)\n", median(opened),
                median(opened) - 500);
    std::printf("  page change, page not fetched   %8.1f   (%+.1f over the 500 ms rest)\n", median(fetched),
                median(fetched) - 500);
    std::printf("  page change, page already held  %8.1f\n", median(held));
    }
    server.terminate();
    server.waitForFinished();
    return 0;
}
