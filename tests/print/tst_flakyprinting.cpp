// Print jobs through a network that blinks: every page printed has its print
// registration on the server, in order, whether the connection dropped in the
// middle of the job, went away for a while, or was away the whole time.

#include "print/printtask.h"
#include "recordingperformer.h"

#include "accesstrail.h"
#include "docserverfixture.h"
#include "flakyproxy.h"
#include "testenvironment.h"

#include "connection/connection.h"
#include "connection/connectionmanager.h"
#include "connection/registrar.h"
#include "document/document.h"

#include <QPointer>
#include <QtTest>

class tst_FlakyPrinting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void jobThroughDropsAndAnOutage();
    void heldPagesPrintedWhileTheServerIsAway();

private:
    QSharedPointer<Document> openBook(const FlakyProxy &proxy);
    QList<AccessEntry> trail() const;
    static QList<AccessEntry> printed(int pages);

    DocServerFixture *m_server = nullptr;
    ConnectionManager *m_manager = nullptr;
};

void tst_FlakyPrinting::initTestCase()
{
    TestEnvironment::isolateSettings();
    QVERIFY2(QFile::exists(DocServerFixture::sampleBook()), "the sample book is generated at build time");
}

void tst_FlakyPrinting::init()
{
    m_server = new DocServerFixture;
    QVERIFY(m_server->start());
    m_manager = new ConnectionManager;
    Connection::setPauseSeam([](int) { return 5; });
    PrintTask::setRetryInterval(20);
}

void tst_FlakyPrinting::cleanup()
{
    PrintTask::setRetryInterval(15000);
    Connection::setPauseSeam({});
    delete m_manager;
    delete m_server;
}

QSharedPointer<Document> tst_FlakyPrinting::openBook(const FlakyProxy &proxy)
{
    QUrl address = proxy.url();
    address.setUserName(QStringLiteral("ann@main"));
    address.setPassword(DocServerFixture::password());
    QUrl url = proxy.url();
    url.setPath(QStringLiteral("/book.pdf"));
    url.setQuery(QStringLiteral("version=1"));
    QSharedPointer<Document> document(new Document(m_manager->connection(ServerConfiguration(address)), url),
                                      &QObject::deleteLater);
    QSignalSpy opened(document.data(), &Document::opened);
    document->open();
    opened.wait(20000);
    return document;
}

QList<AccessEntry> tst_FlakyPrinting::trail() const
{
    return accessTrail(m_server->dir.filePath(QStringLiteral("state/baskets.sqlite")), QStringLiteral("ann"));
}

// The job's registration, then each page's.
QList<AccessEntry> tst_FlakyPrinting::printed(int pages)
{
    QList<AccessEntry> entries{{QStringLiteral("print"), 0}};
    for (int page = 1; page <= pages; ++page)
        entries.append({QStringLiteral("print"), page});
    return entries;
}

void tst_FlakyPrinting::jobThroughDropsAndAnOutage()
{
    FlakyProxy::Options options;
    options.seed = 40;
    options.drops = 8;
    options.dropEvery = 4;
    FlakyProxy proxy(m_server->url(), options);
    const QSharedPointer<Document> book = openBook(proxy);
    QCOMPARE(book->state(), Document::Opened);

    QList<int> pages;
    for (int page = 1; page <= 40; ++page)
        pages << page;
    auto *performer = new RecordingPerformer;
    QPointer<PrintTask> task = new PrintTask(book, pages, performer);
    performer->setParent(task);
    QSignalSpy finished(task.data(), &PrintTask::finished);
    task->start();

    // The server restarts in the middle of the job.
    QTRY_VERIFY_WITH_TIMEOUT(performer->printedPages.size() >= 12, 30000);
    QSignalSpy scheduled(book->connection().data(), &Connection::reconnectScheduled);
    proxy.startOutage();
    QTRY_VERIFY_WITH_TIMEOUT(scheduled.size() >= 3, 20000);
    QVERIFY(proxy.endOutage());

    QVERIFY(finished.wait(60000) || finished.size() == 1);
    QCOMPARE(performer->printedPages, pages);
    QTRY_VERIFY_WITH_TIMEOUT(book->connection()->registrar()->isEmpty(), 30000);
    const QList<AccessEntry> recorded = trail();
    QCOMPARE(describe(withoutRepeats(recorded)), describe(printed(40)));
}

void tst_FlakyPrinting::heldPagesPrintedWhileTheServerIsAway()
{
    FlakyProxy proxy(m_server->url(), FlakyProxy::Options{});
    const QSharedPointer<Document> book = openBook(proxy);
    QCOMPARE(book->state(), Document::Opened);
    QList<int> pages;
    for (int page = 1; page <= 8; ++page) {
        book->sendBackgroundPageRequest(quint32(page));
        pages << page;
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(pages.cbegin(), pages.cend(),
                                         [&](int page) { return book->hasPage(quint32(page)); }),
                             20000);

    QSignalSpy closed(book->connection().data(), &Connection::closed);
    proxy.startOutage();
    QVERIFY(closed.wait(10000));

    auto *performer = new RecordingPerformer;
    QPointer<PrintTask> task = new PrintTask(book, pages, performer);
    performer->setParent(task);
    QSignalSpy finished(task.data(), &PrintTask::finished);
    task->start();
    QVERIFY(finished.wait(20000));
    QCOMPARE(performer->printedPages, pages);
    QCOMPARE(book->connection()->registrar()->pending().size(), 9);
    QVERIFY(trail().isEmpty());

    // The server is back: every print is registered without anyone asking.
    QVERIFY(proxy.endOutage());
    QTRY_VERIFY_WITH_TIMEOUT(book->connection()->registrar()->isEmpty(), 20000);
    QCOMPARE(describe(withoutRepeats(trail())), describe(printed(8)));
}

QTEST_MAIN(tst_FlakyPrinting)
#include "tst_flakyprinting.moc"
