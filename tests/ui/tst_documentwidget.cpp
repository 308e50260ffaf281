// The document viewer against the development document server, started as
// its own process on a free loopback port: opening a launch file, the page
// pipeline, zoom, fitting, rotation, inversion, the read level, and an
// address that names no server.

#include "ui/documentwidget.h"

#include "app/eventlog.h"
#include "config/vellumosettings.h"
#include "connection/connectionmanager.h"
#include "recordingsink.h"
#include "scriptedprompter.h"
#include "testenvironment.h"
#include "ui/navigator.h"
#include "ui/pagescene.h"
#include "ui/scaler.h"

#include <QAction>
#include <QComboBox>
#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <memory>

// Receives what the application object would show the reader.
class ErrorSink : public QObject
{
    Q_OBJECT
public:
    QStringList errors;
public Q_SLOTS:
    void showError(const QString &message) { errors << message; }
};

class tst_DocumentWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_server;
    quint16 m_port = 0;
    QString m_serverLog; // one line per call the server answered

    ErrorSink *m_sink = nullptr;
    RecordingSink m_events;
    std::unique_ptr<Diagnostics::EventLog> m_eventLog;
    std::unique_ptr<VellumoSettings> m_settings;
    std::unique_ptr<DocumentWidget> m_widget;

    // A launch file for a reader of the demo configuration.
    QString launchFile(const QString &reader)
    {
        const QString name = m_dir.filePath(reader + QStringLiteral(".vmo"));
        QFile file(name);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("<?xml version=\"1.0\"?>\n<vmo>\n"
                                  "<LMserver_path>127.0.0.1:%1</LMserver_path>\n"
                                  "<container_id>/book.pdf</container_id>\n"
                                  "<login>%2@main</login>\n<password>%2</password>\n"
                                  "<LMMajorVersion>1</LMMajorVersion>\n</vmo>\n")
                       .arg(m_port)
                       .arg(reader)
                       .toUtf8());
        return name;
    }

    Navigator *navigator() const { return m_widget->findChild<Navigator *>(QStringLiteral("navigator")); }
    Scaler *scaler() const { return m_widget->findChild<Scaler *>(QStringLiteral("scaler")); }
    QGraphicsView *view() const { return m_widget->findChild<QGraphicsView *>(QStringLiteral("graphicsView")); }
    PageScene *scene() const { return qobject_cast<PageScene *>(view()->scene()); }
    QAction *action(const char *name) const { return m_widget->findChild<QAction *>(QLatin1String(name)); }
    QImage pageImage() const { return scene()->pageItem()->pixmap().toImage(); }

    int pageRequests() const
    {
        return int(m_serverLog.count(QStringLiteral("Document.getPage by")));
    }

    // The page image has arrived: the placeholder is plain white.
    static bool isRendered(const QImage &image)
    {
        if (image.isNull())
            return false;
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); y += 3) {
            const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            for (int x = 0; x < rgb.width(); ++x) {
                if (qGray(line[x]) < 128)
                    return true;
            }
        }
        return false;
    }

    // The expected image size of a page at a scale, in logical pixels.
    QSizeF expectedSize(int page, qreal scale) const
    {
        return m_widget->document()->pageSize(quint32(page)) * scale * view()->logicalDpiX() / 72;
    }

    bool waitForPage(int page)
    {
        return QTest::qWaitFor([&] { return navigator()->current() == page && isRendered(pageImage()); }, 20000);
    }

    void openAsReader(const QString &reader = QStringLiteral("reader"))
    {
        m_widget->openFile(launchFile(reader));
        QVERIFY(m_widget->document());
        QVERIFY(waitForPage(1));
    }

    void wheel(int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *viewport = view()->viewport();
        const QPointF at(viewport->width() / 2, viewport->height() / 2);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestEnvironment::isolateSettings();
        QVERIFY(m_dir.isValid());
        QFile demo(QStringLiteral(VELLUMO_SAMPLES_DIR "/demo-config.json"));
        QVERIFY(demo.open(QIODevice::ReadOnly));
        QJsonObject config = QJsonDocument::fromJson(demo.readAll()).object();
        config.insert(QStringLiteral("documents"), QStringLiteral(VELLUMO_SAMPLES_DIR "/documents"));
        config.insert(QStringLiteral("database"), m_dir.filePath(QStringLiteral("baskets.sqlite")));
        QFile configFile(m_dir.filePath(QStringLiteral("config.json")));
        QVERIFY(configFile.open(QIODevice::WriteOnly));
        configFile.write(QJsonDocument(config).toJson());
        configFile.close();

        connect(&m_server, &QProcess::readyReadStandardError, this,
                [this] { m_serverLog += QString::fromUtf8(m_server.readAllStandardError()); });
        m_server.start(QStringLiteral(VELLUMO_DOCSERVER_EXE),
                       {QStringLiteral("--config"), configFile.fileName(), QStringLiteral("--port"),
                        QStringLiteral("0"), QStringLiteral("--verbose")});
        QVERIFY(m_server.waitForStarted(5000));
        QString line;
        QTRY_VERIFY_WITH_TIMEOUT((line += QString::fromUtf8(m_server.readAllStandardOutput())).contains('\n'), 10000);
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral(":(\\d+),")).match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        m_port = quint16(match.captured(1).toUInt());
    }

    void cleanupTestCase()
    {
        m_server.terminate();
        m_server.waitForFinished(10000);
    }

    void init()
    {
        m_events.entries.clear();
        m_eventLog = std::make_unique<Diagnostics::EventLog>();
        m_eventLog->setSink(&m_events);
        m_settings = std::make_unique<VellumoSettings>();
        m_sink = new ErrorSink;
        auto *connections = new ConnectionManager(m_sink);
        m_widget = std::make_unique<DocumentWidget>();
        m_widget->setServices(connections, m_settings.get(), m_eventLog.get(), m_sink);
        // Without the thumbnails list only the page view asks for pages.
        action("actionExpandLeft")->setChecked(false);
        m_widget->resize(840, 600);
        m_widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    }

    void cleanup()
    {
        m_widget.reset();
        delete m_sink;
        m_sink = nullptr;
    }

    void opensLaunchFileAtPageOne()
    {
        QSignalSpy titles(m_widget.get(), &DocumentWidget::windowTitleChanged);
        openAsReader();
        QCOMPARE(scaler()->value(), 1.0);
        QCOMPARE(m_widget->findChild<QComboBox *>(QStringLiteral("editZoom"))->currentText(), QStringLiteral("100%"));
        const QSizeF size = scene()->pageItem()->pixmap().deviceIndependentSize();
        const QSizeF expected = expectedSize(1, 1.0);
        QVERIFY2(qAbs(size.width() - expected.width()) <= 1 && qAbs(size.height() - expected.height()) <= 1,
                 qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
        QVERIFY(!titles.isEmpty());
        QVERIFY(titles.last().at(0).toString().contains(QStringLiteral(" / ")));
        QVERIFY(action("actionMoveNext")->isEnabled());
        QVERIFY(!action("actionMovePrev")->isEnabled());
        QVERIFY(m_sink->errors.isEmpty());
    }

    // The launch file carries the reader's password: the event log may see
    // neither it in the document address nor in the attached file bytes.
    void passwordStaysOutOfTheEventLog()
    {
        const QString file = launchFile(QStringLiteral("reader"));
        m_widget->openFile(file);
        QVERIFY(m_widget->document());
        QCOMPARE(m_widget->document()->url().password(), QStringLiteral("reader"));
        bool sawFile = false;
        for (const Diagnostics::EventEntry &entry : std::as_const(m_events.entries)) {
            QVERIFY2(!entry.message.contains(QStringLiteral(":reader@")), qPrintable(entry.message));
            QVERIFY(!entry.rawData.contains("<password>reader<"));
            if (entry.message == file) {
                sawFile = true;
                QVERIFY(entry.rawData.contains("<login>reader@main</login>"));
            }
        }
        QVERIFY(sawFile);
    }

    void pagingQuicklyRequestsOnlyThePageReached()
    {
        openAsReader();
        const int before = pageRequests();
        for (int i = 0; i < 10; ++i)
            action("actionMoveNext")->trigger();
        QCOMPARE(navigator()->current(), 11);
        QVERIFY(waitForPage(11));
        QTRY_COMPARE(pageRequests(), before + 1);
        for (quint32 page = 2; page <= 10; ++page)
            QVERIFY(!m_widget->document()->hasPage(page));
    }

    void readLevelShowsAccessDenied()
    {
        openAsReader(QStringLiteral("limited"));
        const QSharedPointer<Document> document = m_widget->document();
        const int readable = document->readablePagesCount();
        QVERIFY(readable > 0 && readable < int(document->pagesCount()));
        navigator()->setCurrent(readable);
        QVERIFY(waitForPage(readable));
        const int requests = pageRequests();
        // Scroll down through the page and past its bottom.
        for (int i = 0; i < 200 && navigator()->current() == readable; ++i)
            wheel(-120);
        QCOMPARE(navigator()->current(), readable + 1);
        QVERIFY(scene()->accessDeniedGroup()->isVisible());
        QVERIFY(!scene()->pageGroup()->isVisible());
        QVERIFY(m_events.messages().contains(QStringLiteral("Access to page %1 is denied").arg(readable + 1)));
        QTest::qWait(700); // past the page request timer: nothing is asked for
        QCOMPARE(pageRequests(), requests);
    }

    void wheelAtTheTopGoesBackToThePageEnd()
    {
        openAsReader();
        navigator()->setCurrent(3);
        QVERIFY(waitForPage(3));
        wheel(120);
        QCOMPARE(navigator()->current(), 2);
        QScrollBar *bar = view()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
        navigator()->setCurrent(1);
        wheel(120);
        QCOMPARE(navigator()->current(), 1);
    }

    void zoomSteps()
    {
        openAsReader();
        action("actionZoomIn")->trigger();
        QCOMPARE(scaler()->value(), 1.125);
        action("actionZoomIn")->trigger();
        QCOMPARE(scaler()->value(), 1.25);
        action("actionZoomOut")->trigger();
        action("actionZoomOut")->trigger();
        action("actionZoomOut")->trigger();
        QCOMPARE(scaler()->value(), 0.875);
        wheel(120, Qt::ControlModifier);
        QTRY_COMPARE(scaler()->value(), 1.0);
        action("actionZoomIn")->trigger();
        const QSizeF expected = expectedSize(1, 1.125);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(scene()->pageItem()->pixmap().deviceIndependentSize().width()
                                      - expected.width()) <= 1,
                                 10000);
    }

    void typedScale_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("number") << "150" << 1.5;
        QTest::newRow("with percent") << "150%" << 1.5;
        QTest::newRow("not a number") << "big" << 1.0;
    }
    void typedScale()
    {
        QFETCH(QString, typed);
        QFETCH(qreal, scale);
        openAsReader();
        auto *zoom = m_widget->findChild<QComboBox *>(QStringLiteral("editZoom"));
        zoom->setEditText(typed);
        QTest::keyClick(zoom->lineEdit(), Qt::Key_Return);
        QCOMPARE(scaler()->value(), scale);
    }

    void fitWidthFollowsResize()
    {
        openAsReader();
        action("actionZoomWidth")->setChecked(true);
        m_widget->resize(1200, 700);
        const auto fits = [this] {
            const int available = view()->viewport()->width() - view()->verticalScrollBar()->width() - 5;
            const qreal width = scene()->pageItem()->pixmap().deviceIndependentSize().width();
            return isRendered(pageImage()) && qAbs(width - available) <= 2;
        };
        QTRY_VERIFY_WITH_TIMEOUT(fits(), 10000);
        QVERIFY(action("actionZoomWidth")->isChecked());
        m_widget->resize(700, 700);
        QTRY_VERIFY_WITH_TIMEOUT(fits(), 10000);
        action("actionZoomIn")->trigger();
        QVERIFY(!action("actionZoomWidth")->isChecked());
    }

    void rotationStaysForLaterPages()
    {
        openAsReader();
        action("actionRotateRight")->trigger();
        action("actionRotateRight")->trigger();
        action("actionMoveNext")->trigger();
        QVERIFY(waitForPage(2));
        const QGraphicsPixmapItem *page = scene()->pageItem();
        const QPointF right = page->mapToScene(QPointF(1, 0)) - page->mapToScene(QPointF(0, 0));
        QCOMPARE(right, QPointF(-1, 0));
        // The scene follows the turned page.
        QCOMPARE(scene()->sceneRect(), page->mapToScene(page->boundingRect()).boundingRect());
    }

    void invertTwiceRestoresThePage()
    {
        openAsReader();
        const QImage original = pageImage();
        action("actionInvert")->setChecked(true);
        QVERIFY(pageImage() != original);
        QCOMPARE(pageImage().pixelColor(0, 0), QColor(Qt::black));
        action("actionInvert")->setChecked(false);
        QCOMPARE(pageImage(), original);
    }

    void addressWithoutServerShowsTheMessage()
    {
        ScriptedPrompter prompter;
        m_widget->openDocument(QUrl(QStringLiteral("/book.pdf")));
        QVERIFY(!m_widget->document());
        QCOMPARE(prompter.boxes.size(), 1);
        QCOMPARE(prompter.boxes.at(0).text, QStringLiteral("Cannot open document due to the server host is undefined."));
        QCOMPARE(prompter.boxes.at(0).informativeText, QStringLiteral("Please, visit settings dialog and set up servers."));
    }

    void unreadableLaunchFile()
    {
        ScriptedPrompter prompter;
        m_widget->openFile(m_dir.filePath(QStringLiteral("missing.vmo")));
        QCOMPARE(prompter.boxes.size(), 1);
        QCOMPARE(prompter.boxes.at(0).title, QStringLiteral("Open error"));
        QVERIFY(!m_widget->document());
    }
};

QTEST_MAIN(tst_DocumentWidget)
#include "tst_documentwidget.moc"
