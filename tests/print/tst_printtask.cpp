// Print tasks against the development document server (and, for faults the
// server cannot be made to give mid-job, a scripted peer): pages in list
// order with repeats, each registered as printed; a server that goes away
// and comes back; failures of the document and of the performer.

#include "print/printlitemanager.h"
#include "print/printtask.h"
#include "recordingperformer.h"

#include "docserverfixture.h"
#include "peerfixture.h"
#include "testenvironment.h"
#include "testpdf.h"

#include "connection/connection.h"
#include "docserver/basketstore.h"
#include "docserver/requestdispatcher.h"
#include "document/document.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString Book = QStringLiteral("/book.pdf");

QVariantMap information(uint readLevel = 100)
{
    return {{QStringLiteral("pagesCount"), 7u},
            {QStringLiteral("title"), QStringLiteral("Sample")},
            {QStringLiteral("rights"), QVariantMap{{QStringLiteral("readLevel"), readLevel},
                                                   {QStringLiteral("printRight"), true}}}};
}

} // namespace

class tst_PrintTask : public QObject
{
    Q_OBJECT

    std::unique_ptr<DocServerFixture> m_server;

    QSharedPointer<Document> book(bool open = true)
    {
        QUrl address = m_server->url();
        address.setUserName(QStringLiteral("ann@main"));
        address.setPassword(DocServerFixture::password());
        QSharedPointer<Connection> connection(new Connection(ServerConfiguration(address)), &QObject::deleteLater);
        QSignalSpy started(connection.data(), &Connection::closed);
        started.wait(5000);
        QUrl url = m_server->url();
        url.setPath(Book);
        url.setQuery(QStringLiteral("version=1"));
        QSharedPointer<Document> document(new Document(connection, url), &QObject::deleteLater);
        if (open) {
            QSignalSpy opened(document.data(), &Document::opened);
            document->open();
            opened.wait(20000);
        }
        return document;
    }

    int printAccesses(int page) const
    {
        return m_server->server->dispatcher().store().accessCount(QStringLiteral("ann"), Book, QStringLiteral("print"),
                                                                  page);
    }

    // Registrations travel in order: once a later job's page 7 has been
    // registered, any registration made before would have arrived too.
    void settleRegistrations(const QSharedPointer<Document> &document)
    {
        auto *performer = new RecordingPerformer;
        auto *task = new PrintTask(document, {7}, performer);
        performer->setParent(task);
        runToEnd(task);
        QTRY_COMPARE_WITH_TIMEOUT(printAccesses(7), 1, 10000);
    }

    // Runs a task to its end; returns the texts it showed.
    static QStringList runToEnd(PrintTask *task)
    {
        QStringList texts;
        QObject::connect(task, qOverload<const QString &>(&PrintTask::stateChanged),
                         [&texts](const QString &text) { texts << text; });
        QPointer<PrintTask> guard(task);
        task->start();
        if (!QTest::qWaitFor([&] { return guard.isNull(); }, 30000))
            texts << QStringLiteral("still running");
        return texts;
    }

private Q_SLOTS:
    void initTestCase() { TestEnvironment::isolateSettings(); }

    void init()
    {
        PrintTask::setRetryInterval(15000);
        m_server = std::make_unique<DocServerFixture>();
        QVERIFY(m_server->start());
    }

    void cleanup() { m_server.reset(); }

    void printsInListOrderWithRepeats()
    {
        const QSharedPointer<Document> document = book();
        QCOMPARE(document->state(), Document::Opened);
        auto *performer = new RecordingPerformer;
        auto *task = new PrintTask(document, {3, 1, 3}, performer);
        performer->setParent(task);
        QSignalSpy progress(task, &PrintTask::progress);
        QSignalSpy finished(task, &PrintTask::finished);
        QStringList recorded;
        connect(task, &PrintTask::finished, [&] { recorded = performer->calls; });
        const QStringList texts = runToEnd(task);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(recorded, (QStringList{QStringLiteral("begin book.pdf %1").arg(document->title()),
                                        QStringLiteral("print 3"), QStringLiteral("print 1"),
                                        QStringLiteral("print 3"), QStringLiteral("end")}));
        QCOMPARE(progress.size(), 3);
        QCOMPARE(progress.last().at(0).toInt(), 3);
        QCOMPARE(texts.first(), QStringLiteral("Printing"));
        // Registrations are on their way when the task is gone.
        QTRY_COMPARE_WITH_TIMEOUT(printAccesses(3), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(printAccesses(1), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(printAccesses(0), 1, 10000);
    }

    // A document not yet open is opened first; its title was not known when
    // the task was built.
    void opensAClosedDocument()
    {
        const QSharedPointer<Document> document = book(false);
        auto *performer = new RecordingPerformer;
        auto *task = new PrintTask(document, {2}, performer);
        performer->setParent(task);
        QStringList recorded;
        connect(task, &PrintTask::finished, [&] { recorded = performer->calls; });
        const QStringList texts = runToEnd(task);
        QCOMPARE(texts.first(), QStringLiteral("Opening document...."));
        QCOMPARE(recorded, (QStringList{QStringLiteral("begin book.pdf"), QStringLiteral("print 2"),
                                        QStringLiteral("end")}));
        QCOMPARE(document->state(), Document::Opened);
    }

    void emptyPageList()
    {
        auto *performer = new RecordingPerformer;
        auto *task = new PrintTask(book(), {}, performer);
        performer->setParent(task);
        QSignalSpy progress(task, &PrintTask::progress);
        QSignalSpy finished(task, &PrintTask::finished);
        QStringList recorded;
        connect(task, &PrintTask::finished, [&] { recorded = performer->calls; });
        runToEnd(task);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(progress.size(), 0);
        QCOMPARE(recorded.size(), 2);
        QCOMPARE(recorded.last(), QStringLiteral("end"));
    }

    // The server goes away between two pages and comes back on the same
    // port: the task pauses with its text and carries on where it stopped.
    void serverGoneAndBack()
    {
        PrintTask::setRetryInterval(300);
        const QSharedPointer<Document> document = book();
        auto *performer = new RecordingPerformer;
        performer->hold = true;
        auto *task = new PrintTask(document, {1, 2, 3}, performer);
        performer->setParent(task);
        QStringList texts;
        connect(task, qOverload<const QString &>(&PrintTask::stateChanged),
                [&texts](const QString &text) { texts << text; });
        QSignalSpy finished(task, &PrintTask::finished);
        QPointer<PrintTask> guard(task);
        task->start();
        QTRY_COMPARE_WITH_TIMEOUT(performer->printedPages, QList<int>{1}, 20000);

        const quint16 port = m_server->server->port();
        m_server->server->stop();
        performer->release();
        QTRY_VERIFY_WITH_TIMEOUT(texts.contains(QStringLiteral("Connection error. Pause before retry...")), 20000);
        QCOMPARE(task->state(), QStringLiteral("Connection error. Pause before retry..."));

        DocServerConfig config;
        QString error;
        QVERIFY(config.load(m_server->dir.filePath(QStringLiteral("config.json")), &error));
        config.setPort(port);
        m_server->server = std::make_unique<DocServer>(config);
        QVERIFY2(m_server->server->start(&error), qPrintable(error));

        performer->hold = false;
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 30000);
        QCOMPARE(finished.size(), 1);
    }

    // A performer that fails on a page ends the job there; the job never
    // reached its target, so no page counts as printed.
    void performerErrorOnAPage()
    {
        const QSharedPointer<Document> document = book();
        auto *performer = new RecordingPerformer;
        performer->failPage = 2;
        auto *task = new PrintTask(document, {1, 2, 3}, performer);
        performer->setParent(task);
        QSignalSpy progress(task, &PrintTask::progress);
        QSignalSpy finished(task, &PrintTask::finished);
        QStringList recorded;
        connect(performer, qOverload<>(&AbstractPrintPerformer::error), [&] { recorded = performer->calls; });
        const QStringList texts = runToEnd(task);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(texts.last(), QStringLiteral("Print error: jam on page 2"));
        QCOMPARE(progress.last().at(0).toInt(), 2);
        QVERIFY(!recorded.contains(QStringLiteral("end")));
        QVERIFY(recorded.contains(QStringLiteral("print 2")));
        settleRegistrations(document);
        QCOMPARE(printAccesses(1), 0);
        QCOMPARE(printAccesses(2), 0);
    }

    // A delivery that failed (the hot folder would not take the file) must
    // not look like a finished job: no finished(), the error stays.
    void failedDeliveryIsAPrintError_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::newRow("performer answers later") << true;
        QTest::newRow("performer answers at once") << false;
    }

    void failedDeliveryIsAPrintError()
    {
        QFETCH(bool, queued);
        auto *performer = new RecordingPerformer;
        performer->queued = queued;
        performer->failEnd = true;
        auto *task = new PrintTask(book(), {1}, performer);
        performer->setParent(task);
        QSignalSpy finished(task, &PrintTask::finished);
        const QStringList texts = runToEnd(task);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(texts.last(), QStringLiteral("Print error: not delivered"));
    }

    void performerErrorOnBegin()
    {
        auto *performer = new RecordingPerformer;
        performer->failBegin = true;
        auto *task = new PrintTask(book(), {1}, performer);
        performer->setParent(task);
        QSignalSpy finished(task, &PrintTask::finished);
        const QStringList texts = runToEnd(task);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(texts.last(), QStringLiteral("Print error: no paper"));
    }

    // Faults the real server cannot be made to give in the middle of a job.
    void documentFaults_data()
    {
        QTest::addColumn<bool>("openFails");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("open error") << true << 1002 << "Open error" << QStringList{};
        QTest::newRow("corrupted page") << false << 1002 << "Document is corrupted"
                                        << QStringList{QStringLiteral("begin sample.pdf"), QStringLiteral("abort")};
        // Page 1 comes; page 2 is refused in the middle of the job.
        QTest::newRow("refused page") << false << 302 << "Print error: page 2 could not be fetched (302)"
                                      << QStringList{QStringLiteral("begin sample.pdf"), QStringLiteral("print 1"),
                                                     QStringLiteral("abort")};
    }

    void documentFaults()
    {
        QFETCH(bool, openFails);
        QFETCH(QString, text);
        QFETCH(QStringList, calls);
        QFETCH(int, fault);
        PeerFixture peer;
        if (openFails)
            peer.peer.fail(QStringLiteral("Document"), QStringLiteral("open"), Remoting::Fault(1001, QString()));
        else
            peer.peer.reply(QStringLiteral("Document"), QStringLiteral("open"), information());
        if (fault == 302)
            peer.peer.reply(QStringLiteral("Document"), QStringLiteral("getPage"), QByteArray("%PDF-1.4 page 1"));
        peer.peer.fail(QStringLiteral("Document"), QStringLiteral("getPage"), Remoting::Fault(fault, QString()));
        QSharedPointer<Document> document(new Document(peer.connection, peer.documentUrl()), &QObject::deleteLater);
        auto *performer = new RecordingPerformer;
        auto *task = new PrintTask(document, {1, 2}, performer);
        performer->setParent(task);
        QStringList recorded;
        connect(task, qOverload<const QString &>(&PrintTask::stateChanged),
                [&](const QString &) { recorded = performer->calls; });
        const QStringList texts = runToEnd(task);
        QCOMPARE(texts.last(), text);
        QCOMPARE(recorded, calls);
    }

    // Pages count as printed once the job reached its target: a job aborted
    // midway, or one whose delivery failed, records the document print made
    // at its start and no page.
    void undeliveredJobRegistersNoPage_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::newRow("aborted while printing") << true;
        QTest::newRow("delivery failed") << false;
    }

    void undeliveredJobRegistersNoPage()
    {
        QFETCH(bool, abort);
        const QSharedPointer<Document> document = book();
        auto *performer = new RecordingPerformer;
        performer->hold = abort;
        performer->failEnd = !abort;
        QPointer<PrintTask> task = new PrintTask(document, {1, 2}, performer);
        performer->setParent(task);
        if (abort) {
            task->start();
            QTRY_COMPARE_WITH_TIMEOUT(performer->printedPages, QList<int>{1}, 20000);
            performer->release();
            QTRY_COMPARE_WITH_TIMEOUT(performer->printedPages, (QList<int>{1, 2}), 20000);
            // The queue's Abort: the task goes while its last page is out.
            task->deleteLater();
            QTRY_VERIFY_WITH_TIMEOUT(task.isNull(), 10000);
        } else {
            QCOMPARE(runToEnd(task).last(), QStringLiteral("Print error: not delivered"));
        }
        settleRegistrations(document);
        // The document print too is recorded only for a job on paper: the
        // one of the settling job.
        QCOMPARE(printAccesses(0), 1);
        QCOMPARE(printAccesses(1), 0);
        QCOMPARE(printAccesses(2), 0);
    }

    // Each sheet is one record: a page printed in two copies is recorded
    // twice, the document once.
    void eachCopyIsRecorded()
    {
        const QSharedPointer<Document> document = book();
        auto *performer = new RecordingPerformer;
        performer->copyCount = 2;
        auto *task = new PrintTask(document, {3, 1}, performer);
        performer->setParent(task);
        runToEnd(task);
        QTRY_COMPARE_WITH_TIMEOUT(printAccesses(3), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(printAccesses(1), 2, 10000);
        QCOMPARE(printAccesses(0), 1);
    }

    // A server that cannot serve a page (303) is asked again after growing
    // pauses, a few times, and a login lost twice on one page (301) is not
    // waited out again: the job ends with the server's text, and the next
    // job in the queue starts.
    void pageFaultsThatWouldLoopEndTheJob_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("text");
        QTest::newRow("303") << 303 << PrintTask::UnavailableTries + 1
                             << "Print error: the server could not serve page 1 after 5 tries (303 Database busy)";
        QTest::newRow("301") << 301 << 2
                             << "Print error: the server ended the login again while page 1 was fetched "
                                "(301 Database busy)";
    }

    void pageFaultsThatWouldLoopEndTheJob()
    {
        QFETCH(int, fault);
        QFETCH(int, asked);
        QFETCH(QString, text);
        PrintTask::setRetryInterval(20);
        Connection::setPauseSeam([](int) { return 1; });
        const auto restore = qScopeGuard([] { Connection::setPauseSeam({}); });
        PeerFixture peer;
        peer.peer.reply(QStringLiteral("Document"), QStringLiteral("open"), information());
        for (int i = 0; i < asked + 3; ++i)
            peer.peer.fail(QStringLiteral("Document"), QStringLiteral("getPage"),
                           Remoting::Fault(fault, QStringLiteral("Database busy")));
        QSharedPointer<Document> document(new Document(peer.connection, peer.documentUrl()), &QObject::deleteLater);
        QSignalSpy opened(document.data(), &Document::opened);
        document->open();
        QVERIFY(opened.wait(10000));
        auto *performer = new RecordingPerformer;
        auto *task = new PrintTask(document, {1}, performer);
        performer->setParent(task);
        QElapsedTimer clock;
        clock.start();
        const QStringList texts = runToEnd(task);
        QCOMPARE(texts.last(), text);
        QCOMPARE(peer.calls(QStringLiteral("Document.getPage")).size(), asked);
        // The pauses grew: 20, 40, 80 and 160 ms for 303.
        if (fault == 303)
            QVERIFY(clock.elapsed() >= 300);
    }

    // A page answered empty, or refused with a fault that has no way of its
    // own, ends the job in the print error naming the page, and the queue
    // moves on to the next job.
    void pageFaultEndsTheJob_data()
    {
        QTest::addColumn<int>("fault"); // 0: an empty answer
        QTest::addColumn<QString>("text");
        QTest::newRow("empty page") << 0 << "Print error: page 2 came empty from the server";
        QTest::newRow("302") << 302 << "Print error: page 2 could not be fetched (302)";
        QTest::newRow("unknown fault") << 777 << "Print error: page 2 could not be fetched (777)";
    }

    void pageFaultEndsTheJob()
    {
        QFETCH(int, fault);
        QFETCH(QString, text);
        PeerFixture peer;
        peer.peer.reply(QStringLiteral("Document"), QStringLiteral("open"), information());
        peer.peer.reply(QStringLiteral("Document"), QStringLiteral("getPage"), TestPdf::make());
        if (fault)
            peer.peer.fail(QStringLiteral("Document"), QStringLiteral("getPage"), Remoting::Fault(fault, QString()));
        else
            peer.peer.reply(QStringLiteral("Document"), QStringLiteral("getPage"), QByteArray());
        peer.peer.reply(QStringLiteral("Document"), QStringLiteral("getPage"), TestPdf::make());
        QSharedPointer<Document> document(new Document(peer.connection, peer.documentUrl()), &QObject::deleteLater);
        QSignalSpy opened(document.data(), &Document::opened);
        document->open();
        QVERIFY(opened.wait(10000));

        PrintLiteManager queue;
        auto *performer = new RecordingPerformer;
        QPointer<PrintTask> first = new PrintTask(document, {1, 2}, performer);
        performer->setParent(first);
        auto *nextPerformer = new RecordingPerformer;
        QPointer<PrintTask> next = new PrintTask(document, {3}, nextPerformer);
        nextPerformer->setParent(next);
        QStringList texts;
        QStringList recorded;
        connect(first.data(), qOverload<const QString &>(&PrintTask::stateChanged), this, [&](const QString &state) {
            texts << state;
            recorded = performer->calls;
        });
        QSignalSpy failed(first.data(), &PrintTask::failed);
        QSignalSpy nextFinished(next.data(), &PrintTask::finished);
        queue.enqueue(first);
        queue.enqueue(next);
        QTRY_VERIFY_WITH_TIMEOUT(next.isNull(), 20000);
        QVERIFY(first.isNull());
        QCOMPARE(texts.last(), text);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(recorded, (QStringList{QStringLiteral("begin sample.pdf Sample"), QStringLiteral("print 1"),
                                        QStringLiteral("abort")}));
        QCOMPARE(nextFinished.size(), 1);
    }

    // Only the opened document tells which pages the reader may read (a
    // basket job opens it itself): the others are left out, and a job left
    // with none prints nothing and records nothing.
    void unreadablePagesLeftOut_data()
    {
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QStringList>("calls");
        // Half of seven pages: 1 to 4 may be read.
        QTest::newRow("some readable") << QList<int>{2, 6, 3} << QStringList{QStringLiteral("begin sample.pdf Sample"),
                                                                             QStringLiteral("print 2"),
                                                                             QStringLiteral("print 3"),
                                                                             QStringLiteral("end")};
        QTest::newRow("none readable") << QList<int>{6, 7} << QStringList{};
    }

    void unreadablePagesLeftOut()
    {
        QFETCH(QList<int>, pages);
        QFETCH(QStringList, calls);
        PeerFixture peer;
        peer.peer.reply(QStringLiteral("Document"), QStringLiteral("open"), information(50));
        peer.peer.reply(QStringLiteral("Document"), QStringLiteral("getPage"), TestPdf::make());
        QSharedPointer<Document> document(new Document(peer.connection, peer.documentUrl()), &QObject::deleteLater);
        QSignalSpy opened(document.data(), &Document::opened);
        document->open();
        QVERIFY(opened.wait(10000));
        auto *performer = new RecordingPerformer;
        auto *task = new PrintTask(document, pages, performer);
        performer->setParent(task);
        QSignalSpy changed(task, &PrintTask::pagesChanged);
        QSignalSpy failed(task, &PrintTask::failed);
        QStringList recorded;
        connect(task, qOverload<const QString &>(&PrintTask::stateChanged), this,
                [&](const QString &) { recorded = performer->calls; });
        connect(task, &PrintTask::finished, this, [&] { recorded = performer->calls; });
        const QStringList texts = runToEnd(task);
        QCOMPARE(recorded, calls);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toInt(), int(calls.isEmpty() ? 0 : calls.size() - 2));
        if (calls.isEmpty()) {
            QCOMPARE(texts.last(), QStringLiteral("Print error: no page of this job may be printed"));
            QCOMPARE(failed.size(), 1);
        }
    }

    // A page that arrives for another page does not move the task on; the
    // task asks for its own page in the background.
    void otherPagesDoNotAdvance()
    {
        PeerFixture peer;
        peer.peer.reply(QStringLiteral("Document"), QStringLiteral("open"), information());
        peer.peer.silence(QStringLiteral("Document"), QStringLiteral("getPage"));
        QSharedPointer<Document> document(new Document(peer.connection, peer.documentUrl()), &QObject::deleteLater);
        QSignalSpy opened(document.data(), &Document::opened);
        document->open();
        QVERIFY(opened.wait(10000));
        auto *performer = new RecordingPerformer;
        QPointer<PrintTask> task = new PrintTask(document, {4}, performer);
        performer->setParent(task);
        // The performer goes with the task, which deletes itself once done.
        QList<int> printed;
        connect(performer, &AbstractPrintPerformer::printed, this, [&] { printed = performer->printedPages; });
        task->start();
        QTRY_COMPARE_WITH_TIMEOUT(peer.calls(QStringLiteral("Document.getPage")).size(), 1, 10000);
        const TestPeer::Received request = peer.calls(QStringLiteral("Document.getPage")).first();
        QCOMPARE(request.request.arguments().value(1).toUInt(), 4u);
        QSignalSpy ready(document.data(), &Document::readyPage);
        document->sendPageRequest(5);
        QTRY_COMPARE_WITH_TIMEOUT(peer.calls(QStringLiteral("Document.getPage")).size(), 2, 10000);
        peer.peer.answer(peer.calls(QStringLiteral("Document.getPage")).last(),
                         Remoting::ResponseMessage(TestPdf::make()));
        QVERIFY(ready.wait(10000));
        QCOMPARE(ready.first().at(0).toInt(), 5);
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(performer->printedPages, QList<int>{});
        peer.peer.answer(request, Remoting::ResponseMessage(TestPdf::make()));
        QTRY_VERIFY_WITH_TIMEOUT(task.isNull(), 10000);
        QCOMPARE(printed, QList<int>{4});
    }
};

QTEST_MAIN(tst_PrintTask)
#include "tst_printtask.moc"
