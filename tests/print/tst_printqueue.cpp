// The print queue and its status items: one task at a time in arrival
// order, Abort while queued and while running, the texts and progress an
// item shows, and an item that keeps a failed task's error.

#include "print/printlitemanager.h"
#include "print/printstatusitem.h"
#include "print/printtask.h"
#include "recordingperformer.h"

#include "hostiletext.h"

#include "peerfixture.h"
#include "testenvironment.h"
#include "testpdf.h"

#include "document/document.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

class tst_PrintQueue : public QObject
{
    Q_OBJECT

    std::unique_ptr<PeerFixture> m_peer;
    QSharedPointer<Document> m_document;

    struct Job {
        QPointer<PrintTask> task;
        RecordingPerformer *performer;
        QPointer<PrintStatusItem> item;
    };

    // A task handed over as the viewer does: status item, performer owned by
    // the task, then the queue.
    Job handOver(PrintLiteManager &queue, const QList<int> &pages, bool hold = false)
    {
        auto *performer = new RecordingPerformer;
        performer->hold = hold;
        auto *task = new PrintTask(m_document, pages, performer);
        auto *item = new PrintStatusItem(task);
        item->setAttribute(Qt::WA_DeleteOnClose);
        item->show();
        performer->setParent(task);
        queue.enqueue(task);
        return {task, performer, item};
    }

    static QString text(const Job &job, const char *label)
    {
        return job.item ? job.item->findChild<QLabel *>(QLatin1String(label))->text() : QString();
    }

private Q_SLOTS:
    void initTestCase() { TestEnvironment::isolateSettings(); }

    void init()
    {
        m_peer = std::make_unique<PeerFixture>();
        QVariantMap information{{QStringLiteral("pagesCount"), 9u},
                                {QStringLiteral("rights"), QVariantMap{{QStringLiteral("readLevel"), 100u},
                                                                       {QStringLiteral("printRight"), true}}}};
        m_peer->peer.reply(QStringLiteral("Document"), QStringLiteral("open"), information);
        m_peer->peer.reply(QStringLiteral("Document"), QStringLiteral("getPage"), TestPdf::make());
        m_document.reset(new Document(m_peer->connection, m_peer->documentUrl()), &QObject::deleteLater);
        QSignalSpy opened(m_document.data(), &Document::opened);
        m_document->open();
        QVERIFY(opened.wait(10000));
    }

    void cleanup()
    {
        m_document.reset();
        m_peer.reset();
    }

    void itemShowsTheTask()
    {
        PrintLiteManager queue;
        Job job = handOver(queue, {2, 5, 2}, true);
        QCOMPARE(text(job, "labelDocumentName"), QStringLiteral("/books/sample.pdf"));
        QCOMPARE(text(job, "labelPrinterName"), QStringLiteral("Recorder"));
        QCOMPARE(text(job, "labelProgress"), QStringLiteral("0 from 3"));
        QCOMPARE(job.item->findChild<QProgressBar *>(QStringLiteral("progressBar"))->maximum(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(text(job, "labelStatus"), QStringLiteral("Printing"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(job.performer->printedPages.size(), 1, 10000);
        job.performer->release();
        QTRY_COMPARE_WITH_TIMEOUT(text(job, "labelProgress"), QStringLiteral("1 from 3"), 10000);
        // A screen reader hears the job as one item with its status and progress.
        QCOMPARE(job.item->accessibleName(), QStringLiteral("Print job /books/sample.pdf: Printing, 1 from 3 pages"));
        job.performer->hold = false;
        job.performer->release();
        // Finished: the item closes and goes (the viewer tells the reader the
        // job went out).
        QTRY_VERIFY_WITH_TIMEOUT(job.item.isNull(), 10000);
        QVERIFY(job.task.isNull());
    }

    // Status texts carry a server's fault message; they, the document's path
    // and the printer's name are shown as text, and nothing they name is
    // loaded.
    void itemShowsServerTextAsText_data() { HostileText::addRows(); }
    void itemShowsServerTextAsText()
    {
        QFETCH(QString, text);
        PrintLiteManager queue;
        Job job = handOver(queue, {1}, true);
        for (const char *label : {"labelDocumentName", "labelPrinterName", "labelStatus"})
            QCOMPARE(job.item->findChild<QLabel *>(QLatin1String(label))->textFormat(), Qt::PlainText);
        Q_EMIT job.task->stateChanged(text);
        QCOMPARE(tst_PrintQueue::text(job, "labelStatus"), text);
        const qint64 read = HostileText::bytesReadWhileShowing(job.item.data());
        QVERIFY2(read >= 0 && read < HostileText::ReadAllowance, qPrintable(QString::number(read)));
        job.item->findChild<QPushButton *>(QStringLiteral("pushButtonAbort"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(job.task.isNull(), 10000);
    }

    void oneAfterAnother()
    {
        PrintLiteManager queue;
        Job first = handOver(queue, {1}, true);
        Job second = handOver(queue, {2});
        QCOMPARE(queue.current(), first.task.data());
        QTRY_COMPARE_WITH_TIMEOUT(first.performer->printedPages, QList<int>{1}, 10000);
        QCOMPARE(text(second, "labelStatus"), QStringLiteral("Queued"));
        QVERIFY(second.performer->calls.isEmpty());
        first.performer->release();
        QTRY_VERIFY_WITH_TIMEOUT(second.task.isNull(), 10000);
        QVERIFY(first.task.isNull());
    }

    void abortRunningAndQueued()
    {
        PrintLiteManager queue;
        Job running = handOver(queue, {1}, true);
        Job queued = handOver(queue, {2}, true);
        Job last = handOver(queue, {3});
        QTRY_COMPARE_WITH_TIMEOUT(running.performer->printedPages, QList<int>{1}, 10000);
        queued.item->findChild<QPushButton *>(QStringLiteral("pushButtonAbort"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(queued.task.isNull() && queued.item.isNull(), 10000);
        // Abort deletes a running task without asking its performer to
        // abort; the next live task starts.
        running.item->findChild<QPushButton *>(QStringLiteral("pushButtonAbort"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(running.task.isNull(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(last.task.isNull(), 10000);
        QVERIFY(last.item.isNull());

        // With nothing queued, a new task starts at once.
        Job later = handOver(queue, {4}, true);
        QCOMPARE(queue.current(), later.task.data());
        delete later.task;
    }

    // A failed job's item stays with the error, offers "Close" instead of
    // Abort and no longer shows a bar that will not move.
    void failedTaskKeepsItsItem()
    {
        PrintLiteManager queue;
        auto *performer = new RecordingPerformer;
        performer->failPage = 1;
        auto *task = new PrintTask(m_document, {1}, performer);
        QPointer<PrintStatusItem> item = new PrintStatusItem(task);
        item->setAttribute(Qt::WA_DeleteOnClose);
        item->show();
        performer->setParent(task);
        QPointer<PrintTask> guard(task);
        auto *button = item->findChild<QPushButton *>(QStringLiteral("pushButtonAbort"));
        QCOMPARE(button->text(), QStringLiteral("Abort"));
        queue.enqueue(task);
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 10000);
        QVERIFY(item);
        QCOMPARE(item->findChild<QLabel *>(QStringLiteral("labelStatus"))->text(),
                 QStringLiteral("Print error: jam on page 1"));
        QCOMPARE(button->text(), QStringLiteral("Close"));
        QVERIFY(!item->findChild<QProgressBar *>(QStringLiteral("progressBar"))->isVisible());
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(item.isNull(), 10000);
    }

    // However long the status (a server's message, the pause text in a
    // narrow panel), the item keeps to the panel's width, Abort stays whole
    // on it, and the tool tip has the whole text.
    void longStatusFitsThePanel()
    {
        PrintLiteManager queue;
        QWidget panel;
        auto *layout = new QVBoxLayout(&panel);
        auto *performer = new RecordingPerformer;
        performer->hold = true;
        auto *task = new PrintTask(m_document, {1}, performer);
        performer->setParent(task);
        auto *item = new PrintStatusItem(task);
        layout->addWidget(item);
        panel.resize(220, 400);
        panel.show();
        queue.enqueue(task);
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto *status = item->findChild<QLabel *>(QStringLiteral("labelStatus"));
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Printing"), 10000);
        const QString text = QStringLiteral("Connection error. Pause before retry... ") + QString(200, QLatin1Char('x'));
        Q_EMIT task->stateChanged(text);
        QCoreApplication::processEvents();
        QVERIFY2(item->width() <= panel.width(), qPrintable(QString::number(item->width())));
        QVERIFY(item->minimumSizeHint().width() <= panel.width());
        auto *button = item->findChild<QPushButton *>(QStringLiteral("pushButtonAbort"));
        const QRect onItem(button->mapTo(item, QPoint(0, 0)), button->size());
        QVERIFY(item->rect().contains(onItem));
        QCOMPARE(status->toolTip(), text);
        delete task;
    }

    void emptyTaskShowsZeroFromZero()
    {
        PrintLiteManager queue;
        Job job = handOver(queue, {});
        QCOMPARE(text(job, "labelProgress"), QStringLiteral("0 from 0"));
        QTRY_VERIFY_WITH_TIMEOUT(job.item.isNull(), 10000);
    }
};

QTEST_MAIN(tst_PrintQueue)
#include "tst_printqueue.moc"
