// Runs the viewer on a launch file as a reader would, waits until a page is on
// screen and has stayed there for a moment, saves a picture of the window and
// quits. The demo uses it where there is no display to look at.
//
//     vellumo-demoshot LAUNCHFILE OUTPUT.png [TIMEOUT_SECONDS]

#include "app/vellumoapplication.h"
#include "ui/documentwidget.h"
#include "ui/mainwindow.h"
#include "ui/pagescene.h"

#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QTimer>

#include <cstdio>

namespace {

// The white placeholder shows until the page image arrives.
bool showsPage(const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return false;
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); y += 4) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2) {
            if (qGray(line[x]) < 128)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    VellumoApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: vellumo-demoshot LAUNCHFILE OUTPUT.png [TIMEOUT_SECONDS]\n");
        return 2;
    }
    const QString output = args.at(2);
    const int timeout = args.size() > 3 ? args.at(3).toInt() * 1000 : 60000;

    QElapsedTimer clock;
    clock.start();
    qint64 lastKey = 0;
    qint64 stableSince = -1;
    int status = 1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (clock.elapsed() > timeout) {
            std::fprintf(stderr, "vellumo-demoshot: no page on screen after %d s\n", timeout / 1000);
            app.exit(1);
            return;
        }
        MainWindow *window = app.mainWindow();
        auto *view = window ? window->documentWidget()->findChild<QGraphicsView *>(QStringLiteral("graphicsView"))
                            : nullptr;
        auto *scene = view ? qobject_cast<PageScene *>(view->scene()) : nullptr;
        if (!scene || !scene->pageItem()->isVisible() || !showsPage(scene->pageItem()->pixmap()))
            return;
        const qint64 key = scene->pageItem()->pixmap().cacheKey();
        if (key != lastKey) {
            lastKey = key;
            stableSince = clock.elapsed();
            return;
        }
        // The launch file may move on to its start page; wait until the
        // picture has settled.
        if (clock.elapsed() - stableSince < 1500)
            return;
        if (!window->grab().save(output)) {
            std::fprintf(stderr, "vellumo-demoshot: cannot write %s\n", qPrintable(output));
            app.exit(1);
            return;
        }
        status = 0;
        app.exit(0);
    });
    poll.start(100);
    const int code = app.run({args.at(0), args.at(1)});
    return code == 0 ? status : code;
}
