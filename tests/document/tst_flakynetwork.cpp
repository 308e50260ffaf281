// Reading through a network that blinks: the document server behind a proxy
// that cuts answers into pieces, drops channels in the middle of answers and
// goes away for a while. Every page comes, the connection comes back by
// itself, and the server's access trail holds every view, in order.

#include "document/document.h"

#include "accesstrail.h"
#include "docserverfixture.h"
#include "flakyproxy.h"
#include "testenvironment.h"

#include "connection/connection.h"
#include "connection/connectionmanager.h"
#include "connection/registrar.h"

#include <QtTest>

class tst_FlakyNetwork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void reconnectSchedule();
    void readingThroughDrops();
    void outageEndsWithoutAKey();
    void closingRightAfterAPageWasShown();
    void serverThatNeverComesBack();

private:
    struct Reader
    {
        ConnectionManager manager;
        QSharedPointer<Connection> connection;
        QSharedPointer<Document> document;
    };
    // ann opens the sample book through the proxy.
    bool open(Reader &reader, const FlakyProxy &proxy, const QString &password = DocServerFixture::password());
    bool showPage(Document *document, int page, const QList<int> &strip = {});
    QList<AccessEntry> trail() const;

    DocServerFixture *m_server = nullptr;
};

void tst_FlakyNetwork::initTestCase()
{
    TestEnvironment::isolateSettings();
    QVERIFY2(QFile::exists(DocServerFixture::sampleBook()), "the sample book is generated at build time");
}

void tst_FlakyNetwork::init()
{
    m_server = new DocServerFixture;
    QVERIFY(m_server->start());
    // The pauses between attempts are computed as in the field and waited
    // for a few milliseconds only; the schedule is checked, not the clock.
    Connection::setPauseSeam([](int) { return 5; });
    Registrar::setPauseSeam([](int) { return 5; });
}

void tst_FlakyNetwork::cleanup()
{
    Connection::setPauseSeam({});
    Registrar::setPauseSeam({});
    delete m_server;
    m_server = nullptr;
}

bool tst_FlakyNetwork::open(Reader &reader, const FlakyProxy &proxy, const QString &password)
{
    QUrl address = proxy.url();
    address.setUserName(QStringLiteral("ann@main"));
    address.setPassword(password);
    reader.connection = reader.manager.connection(ServerConfiguration(address));
    QUrl url = proxy.url();
    url.setPath(QStringLiteral("/book.pdf"));
    url.setQuery(QStringLiteral("version=1"));
    reader.document = QSharedPointer<Document>(new Document(reader.connection, url), &QObject::deleteLater);
    QSignalSpy opened(reader.document.data(), &Document::opened);
    reader.document->open();
    if (!opened.wait(20000))
        return false;
    reader.document->registerDocumentOpen(true);
    return true;
}

// As the viewer does: the page in the foreground, the thumbnails in view in
// the background, and the view registered once the page is there.
bool tst_FlakyNetwork::showPage(Document *document, int page, const QList<int> &strip)
{
    document->sendPageRequest(quint32(page));
    for (int thumbnail : strip)
        document->sendBackgroundPageRequest(quint32(thumbnail));
    QElapsedTimer clock;
    clock.start();
    while (!document->hasPage(quint32(page)) && clock.elapsed() < 30000)
        QTest::qWait(5);
    if (!document->hasPage(quint32(page)))
        return false;
    document->registerPageView(page);
    return true;
}

QList<AccessEntry> tst_FlakyNetwork::trail() const
{
    return accessTrail(m_server->dir.filePath(QStringLiteral("state/baskets.sqlite")), QStringLiteral("ann"));
}

void tst_FlakyNetwork::reconnectSchedule()
{
    const QList<int> expected{500, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
    for (int attempt = 0; attempt < expected.size(); ++attempt)
        QCOMPARE(Connection::reconnectDelay(attempt), expected.at(attempt));
    QCOMPARE(Connection::reconnectDelay(1000), 30000);

    // A server down for an hour costs about a hundred and thirty attempts.
    int attempts = 0;
    for (qint64 spent = 0; spent < 3600 * 1000; spent += Connection::reconnectDelay(attempts))
        ++attempts;
    QVERIFY2(attempts < 200, qPrintable(QString::number(attempts)));
}

void tst_FlakyNetwork::readingThroughDrops()
{
    FlakyProxy::Options options;
    options.seed = 19;
    options.drops = 10;
    options.dropEvery = 3;
    FlakyProxy proxy(m_server->url(), options);
    Reader reader;
    QVERIFY(open(reader, proxy));
    QSignalSpy errors(reader.document.data(), &Document::error);

    QList<AccessEntry> expected{{QStringLiteral("open"), 0}};
    for (int page = 1; page <= 20; ++page) {
        QVERIFY2(showPage(reader.document.data(), page, {page + 1, page + 2, page + 3, page + 4}),
                 qPrintable(QStringLiteral("page %1").arg(page)));
        expected.append({QStringLiteral("view"), page});
    }
    QTRY_VERIFY_WITH_TIMEOUT(reader.connection->registrar()->isEmpty(), 30000);
    QCOMPARE(proxy.dropsLeft(), 0);
    QCOMPARE(errors.count(), 0);

    int repeats = 0;
    const QList<AccessEntry> recorded = trail();
    QCOMPARE(describe(withoutRepeats(recorded, &repeats)), describe(expected));
    // A registration reaches the server twice only when its answer was lost.
    int droppedRegistrations = 0;
    for (const FlakyProxy::Call &call : proxy.droppedCalls())
        droppedRegistrations += call.method.startsWith(QLatin1String("register"));
    QVERIFY2(repeats <= droppedRegistrations, qPrintable(describe(recorded).join(QLatin1String(", "))));
}

void tst_FlakyNetwork::outageEndsWithoutAKey()
{
    FlakyProxy proxy(m_server->url(), FlakyProxy::Options{});
    Reader reader;
    QVERIFY(open(reader, proxy));
    QVERIFY(showPage(reader.document.data(), 1));

    QTRY_VERIFY_WITH_TIMEOUT(reader.connection->registrar()->isEmpty(), 20000);
    QSignalSpy scheduled(reader.connection.data(), &Connection::reconnectScheduled);
    QSignalSpy reconnected(reader.connection.data(), &Connection::reconnected);
    proxy.startOutage();
    // The page the reader turned to and the thumbnails in view beside it.
    reader.document->sendPageRequest(2);
    reader.document->sendBackgroundPageRequest(3);
    reader.document->sendBackgroundPageRequest(4);
    reader.document->registerPageView(7);
    QTRY_VERIFY_WITH_TIMEOUT(scheduled.count() >= 3, 20000);
    QVERIFY(!reader.document->hasPage(2));
    QVERIFY(reader.document->isPageRequested(2));

    // The server is back; nobody touches anything.
    QVERIFY(proxy.endOutage());
    QTRY_VERIFY_WITH_TIMEOUT(reader.document->hasPage(2), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(reader.document->hasPage(3) && reader.document->hasPage(4), 20000);
    QCOMPARE(reconnected.count(), 1);
    QCOMPARE(scheduled.at(0).at(0).toInt(), 500);
    QCOMPARE(scheduled.at(1).at(0).toInt(), 1000);
    QTRY_VERIFY_WITH_TIMEOUT(reader.connection->registrar()->isEmpty(), 20000);
    const QList<AccessEntry> views{{QStringLiteral("open"), 0}, {QStringLiteral("view"), 1},
                                   {QStringLiteral("view"), 7}};
    QCOMPARE(describe(withoutRepeats(trail())), describe(views));
}

void tst_FlakyNetwork::closingRightAfterAPageWasShown()
{
    FlakyProxy::Options options;
    options.latencyMs = 150; // a 300 ms round trip
    FlakyProxy proxy(m_server->url(), options);
    auto *reader = new Reader;
    QVERIFY(open(*reader, proxy));
    QList<int> strip;
    for (int page = 2; page <= 16; ++page)
        strip << page;
    QVERIFY(showPage(reader->document.data(), 1, strip));

    // The reader closes the viewer at once; the thumbnails were still coming.
    QPointer<Connection> connection = reader->connection.data();
    reader->document->close();
    reader->document.reset();
    reader->connection.reset();
    QTRY_VERIFY_WITH_TIMEOUT(trail().contains(AccessEntry{QStringLiteral("view"), 1}), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(connection.isNull(), 10000);
    delete reader;
}

void tst_FlakyNetwork::serverThatNeverComesBack()
{
    FlakyProxy proxy(m_server->url(), FlakyProxy::Options{});
    Reader reader;
    QVERIFY(open(reader, proxy));
    QVERIFY(showPage(reader.document.data(), 1));
    QTRY_VERIFY_WITH_TIMEOUT(reader.connection->registrar()->isEmpty(), 20000);
    QSignalSpy scheduled(reader.connection.data(), &Connection::reconnectScheduled);
    QSignalSpy errors(reader.connection.data(), &Connection::error);
    QSignalSpy undelivered(reader.connection.data(), &Connection::registrationUndelivered);

    proxy.startOutage();
    reader.document->registerPageView(2);
    QTRY_VERIFY_WITH_TIMEOUT(scheduled.count() >= 9, 20000);
    QList<int> pauses;
    for (const QList<QVariant> &arguments : std::as_const(scheduled))
        pauses << arguments.at(0).toInt();
    QCOMPARE(pauses.mid(0, 9), (QList<int>{500, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    // The reader is told in the status bar, not by a box per attempt.
    QCOMPARE(errors.count(), 0);
    QVERIFY(reader.connection->isReconnecting());

    // Closing at last: what could not be delivered is handed out.
    reader.document->close();
    reader.document.reset();
    QPointer<Connection> connection = reader.connection.data();
    reader.connection.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    reader.manager.finishRegistrations(200);
    QVERIFY(connection.isNull());
    QCOMPARE(undelivered.count(), 1);
    const auto lost = undelivered.first().first().value<Registration>();
    QCOMPARE(lost.action, QStringLiteral("view"));
    QCOMPARE(lost.page, 2);
}

QTEST_MAIN(tst_FlakyNetwork)
#include "tst_flakynetwork.moc"
