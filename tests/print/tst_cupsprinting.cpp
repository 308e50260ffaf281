// Print jobs through the system's print scheduler: the sample book's pages
// fetched from the document server, printed on a CUPS queue in the
// printer's native format, and read back from the PDF that the queue's
// PDF back-end writes; jobs aborted, dropped on quitting or stopped by a
// corrupted page, which must leave the queue without a new job and no spool
// behind; as many records as sheets for copies and the dialog's ranges;
// printing to a file only with the download right; a stopped queue, and a
// job held at the printer that records nothing until it is released. Needs
// the queue named by VELLUMO_PRINT_QUEUE and its "-stopped" and "-held"
// companions (the test script sets them up); skipped when the variable is
// not set.

#include "print/printrange.h"
#include "print/printtask.h"
#include "print/standardprintperformer.h"

#include "docserverfixture.h"
#include "peerfixture.h"
#include "samplebook.h"
#include "testenvironment.h"
#include "testpdf.h"

#include "connection/connection.h"
#include "docserver/basketstore.h"
#include "docserver/requestdispatcher.h"
#include "document/document.h"
#include "document/pagerenderer.h"

#include <poppler-qt6.h>

#include <QDir>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cups/cups.h>
#include <pwd.h>
#include <unistd.h>

class tst_CupsPrinting : public QObject
{
    Q_OBJECT

    QString m_queue;
    QDir m_output;
    // The process's temporary folder while the tests run: spool files would
    // be left here.
    QTemporaryDir m_temp;

    // The newest job the scheduler knows on the queue, finished ones
    // included; a new job has a higher number.
    int lastJob() const
    {
        cups_job_t *jobs = nullptr;
        const int count = cupsGetJobs(&jobs, m_queue.toLocal8Bit().constData(), 0, CUPS_WHICHJOBS_ALL);
        int last = 0;
        for (int i = 0; i < count; ++i)
            last = std::max(last, jobs[i].id);
        cupsFreeJobs(count, jobs);
        return last;
    }

    QStringList spools() const
    {
        return QDir(m_temp.path()).entryList({QStringLiteral("vellumo-print-*")}, QDir::AllEntries | QDir::Hidden);
    }

    QSharedPointer<QPrinter> queuePrinter() const
    {
        QSharedPointer<QPrinter> printer(new QPrinter(QPrinter::HighResolution));
        printer->setPrinterName(m_queue);
        printer->setOutputFormat(QPrinter::NativeFormat);
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setPageOrientation(QPageLayout::Portrait);
        return printer;
    }

    // A printer on one of the shared queue's companions that tools/dev
    // sets up ("-stopped", "-held"); null when there is none.
    QSharedPointer<QPrinter> companionPrinter(const QString &suffix) const
    {
        if (!QPrinterInfo::availablePrinterNames().contains(m_queue + suffix))
            return {};
        QSharedPointer<QPrinter> printer = queuePrinter();
        printer->setPrinterName(m_queue + suffix);
        return printer;
    }

    static QSharedPointer<Document> openBook(DocServerFixture &server)
    {
        QUrl address = server.url();
        address.setUserName(QStringLiteral("ann@main"));
        address.setPassword(DocServerFixture::password());
        QSharedPointer<Connection> connection(new Connection(ServerConfiguration(address)), &QObject::deleteLater);
        QUrl url = server.url();
        url.setPath(QStringLiteral("/book.pdf"));
        QSharedPointer<Document> book(new Document(connection, url), &QObject::deleteLater);
        QSignalSpy opened(book.data(), &Document::opened);
        book->open();
        opened.wait(20000);
        return book;
    }

    // Where the PDF back-end puts a job: ~/PDF of the user who printed.
    static QDir outputFolder()
    {
        const QByteArray custom = qgetenv("VELLUMO_PRINT_OUTPUT");
        if (!custom.isEmpty())
            return QDir(QString::fromLocal8Bit(custom));
        const passwd *user = getpwuid(getuid());
        return QDir(QString::fromLocal8Bit(user ? user->pw_dir : qgetenv("HOME").constData()) + QStringLiteral("/PDF"));
    }

    int printAccesses(DocServerFixture &server, int page) const
    {
        return server.server->dispatcher().store().accessCount(QStringLiteral("ann"), QStringLiteral("/book.pdf"),
                                                               QStringLiteral("print"), page);
    }

    // The file the PDF back-end wrote for a job of pages sheets, one not in
    // before; empty when none came within a minute.
    QString arrivedOutput(const QStringList &before, int pages)
    {
        QString arrived;
        const auto complete = [&] {
            m_output.refresh();
            for (const QString &name : m_output.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time)) {
                if (before.contains(name))
                    continue;
                const auto document = load(m_output.filePath(name));
                if (document && document->numPages() == pages) {
                    arrived = m_output.filePath(name);
                    return true;
                }
            }
            return false;
        };
        return QTest::qWaitFor(complete, 60000) ? arrived : QString();
    }

    QStringList outputs() const
    {
        QDir output = m_output;
        output.refresh();
        return output.entryList({QStringLiteral("*.pdf")}, QDir::Files);
    }

    // Runs a task to its end; returns the texts it showed.
    static QStringList runToEnd(PrintTask *task, int timeout = 90000)
    {
        QStringList texts;
        QObject::connect(task, qOverload<const QString &>(&PrintTask::stateChanged),
                         [&texts](const QString &text) { texts << text; });
        QPointer<PrintTask> guard(task);
        task->start();
        if (!QTest::qWaitFor([&] { return guard.isNull(); }, timeout))
            texts << QStringLiteral("still running");
        return texts;
    }

    static std::unique_ptr<Poppler::Document> load(const QString &file)
    {
        std::unique_ptr<Poppler::Document> document(Poppler::Document::load(file));
        if (!document || document->isLocked())
            return nullptr;
        return document;
    }

    static QImage grey(const QImage &image, const QSize &size)
    {
        return image.convertToFormat(QImage::Format_Grayscale8).scaled(size, Qt::IgnoreAspectRatio,
                                                                       Qt::SmoothTransformation);
    }

    static double difference(const QImage &a, const QImage &b)
    {
        double sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                sum += qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
        return sum / (a.width() * a.height());
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestEnvironment::isolateSettings();
        m_queue = QString::fromLocal8Bit(qgetenv("VELLUMO_PRINT_QUEUE"));
        if (m_queue.isEmpty())
            QSKIP("VELLUMO_PRINT_QUEUE names no print queue (tools/dev test sets one up)");
        QVERIFY2(QPrinterInfo::availablePrinterNames().contains(m_queue),
                 qPrintable(QStringLiteral("no print queue %1").arg(m_queue)));
        m_output = outputFolder();
        QVERIFY(m_temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    }

    // Abort in the queue panel, quitting the viewer, and a page the server
    // calls corrupted, each in the middle of a job: the scheduler gets no
    // job at all, and no spool file stays behind.
    void nothingSentUnlessFinished_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("abort while running") << "abort";
        QTest::newRow("quit while running") << "quit";
        QTest::newRow("corrupted page mid-job") << "corrupted";
    }

    void nothingSentUnlessFinished()
    {
        QFETCH(QString, how);
        DocServerFixture server;
        PeerFixture peer;
        QSharedPointer<Document> book;
        if (how == QLatin1String("corrupted")) {
            peer.peer.reply(QStringLiteral("Document"), QStringLiteral("open"),
                            QVariantMap{{QStringLiteral("pagesCount"), 5u},
                                        {QStringLiteral("rights"),
                                         QVariantMap{{QStringLiteral("readLevel"), 100u},
                                                     {QStringLiteral("printRight"), true}}}});
            peer.peer.reply(QStringLiteral("Document"), QStringLiteral("getPage"), TestPdf::make());
            peer.peer.reply(QStringLiteral("Document"), QStringLiteral("getPage"), TestPdf::make());
            peer.peer.fail(QStringLiteral("Document"), QStringLiteral("getPage"), Remoting::Fault(1002, QString()));
            book.reset(new Document(peer.connection, peer.documentUrl()), &QObject::deleteLater);
        } else {
            QVERIFY(server.start());
            book = openBook(server);
            QCOMPARE(book->state(), Document::Opened);
        }
        const int before = lastJob();
        auto *viewer = new QObject;
        auto *performer = new StandardPrintPerformer(queuePrinter());
        QPointer<PrintTask> task = new PrintTask(book, {1, 2, 3, 4, 5}, performer, viewer);
        performer->setParent(task);
        QSignalSpy finished(task.data(), &PrintTask::finished);
        connect(task.data(), &PrintTask::progress, viewer, [&](int done) {
            if (done != 2)
                return;
            if (how == QLatin1String("abort"))
                task->deleteLater(); // what the item's Abort does
            else if (how == QLatin1String("quit"))
                QTimer::singleShot(0, [viewer] { delete viewer; }); // the window and its tasks go
        });
        task->start();
        QTRY_VERIFY_WITH_TIMEOUT(task.isNull(), 60000);
        // Straight after, as the scheduler sees it.
        QCOMPARE(lastJob(), before);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(spools(), QStringList());
        if (how != QLatin1String("quit"))
            delete viewer;
    }

    void rangeThroughTheQueue()
    {
        DocServerFixture server;
        QVERIFY(server.start());
        const QSharedPointer<Document> book = openBook(server);
        QCOMPARE(book->state(), Document::Opened);

        QSharedPointer<QPrinter> printer(new QPrinter(QPrinter::HighResolution));
        printer->setPrinterName(m_queue);
        printer->setOutputFormat(QPrinter::NativeFormat);
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setPageOrientation(QPageLayout::Portrait);
        printer->setColorMode(QPrinter::GrayScale);
        QCOMPARE(printer->outputFormat(), QPrinter::NativeFormat);

        const QStringList before = m_output.entryList({QStringLiteral("*.pdf")}, QDir::Files);
        auto *performer = new StandardPrintPerformer(printer);
        QPointer<PrintTask> task = new PrintTask(book, {3, SampleBook::LandscapePage}, performer);
        performer->setParent(task);
        QSignalSpy finished(task.data(), &PrintTask::finished);
        const int jobBefore = lastJob();
        task->start();
        QTRY_VERIFY_WITH_TIMEOUT(task.isNull(), 60000);
        QCOMPARE(finished.size(), 1);
        // One job, handed over by the time the task reports it finished,
        // and its spool gone.
        QVERIFY(lastJob() > jobBefore);
        QCOMPARE(spools(), QStringList());

        // The scheduler converts and writes the job a moment later.
        const QString arrived = arrivedOutput(before, 2);
        QVERIFY(!arrived.isEmpty());
        const auto document = load(arrived);
        QList<QImage> sheets;
        for (int i = 0; i < 2; ++i)
            sheets << document->page(i)->renderToImage(24, 24);
        for (const QImage &sheet : sheets) {
            // Portrait sheets, in grey only.
            QVERIFY(sheet.height() > sheet.width());
            const QImage rgb = sheet.convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < rgb.height(); y += 3)
                for (int x = 0; x < rgb.width(); x += 3) {
                    const QRgb p = rgb.pixel(x, y);
                    QVERIFY2(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p), "a coloured pixel on a grey job");
                }
        }
        // The landscape page lies on its side: the sheet looks like the page
        // turned a quarter clockwise, not like the page squeezed upright.
        const QImage page = PageRenderer::generateImage(book->page(SampleBook::LandscapePage), 24, false);
        const QSize size(60, 85);
        const QImage printed = grey(sheets[1], size);
        const double turned = difference(printed, grey(page.transformed(QTransform().rotate(90)), size));
        const double upright = difference(printed, grey(page, size));
        QVERIFY2(turned < upright, qPrintable(QStringLiteral("turned %1, upright %2").arg(turned).arg(upright)));
        QFile::remove(arrived);
    }

    // Print to File is a copy of the pages on disk: a reader without the
    // download right gets none, and no record; one with it gets the file.
    void fileOutputNeedsTheDownloadRight_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("pdfFormat");
        QTest::newRow("no right, a file name") << false << false;
        QTest::newRow("no right, Print to File (PDF)") << false << true;
        QTest::newRow("download right") << true << true;
    }

    void fileOutputNeedsTheDownloadRight()
    {
        QFETCH(bool, allowed);
        QFETCH(bool, pdfFormat);
        DocServerFixture server;
        QVERIFY(server.start());
        const QSharedPointer<Document> book = openBook(server);
        QCOMPARE(book->state(), Document::Opened);
        QSharedPointer<QPrinter> printer = queuePrinter();
        if (pdfFormat)
            printer->setOutputFormat(QPrinter::PdfFormat);
        const QString file = m_temp.filePath(QStringLiteral("copy.pdf"));
        printer->setOutputFileName(file);
        auto *performer = new StandardPrintPerformer(printer);
        performer->setFileOutputAllowed(allowed);
        auto *task = new PrintTask(book, {1, 2}, performer);
        performer->setParent(task);
        const int before = lastJob();
        const QStringList texts = runToEnd(task);
        QCOMPARE(lastJob(), before);
        if (allowed) {
            QVERIFY2(load(file) && load(file)->numPages() == 2, qPrintable(texts.join(QLatin1Char('|'))));
            QTRY_COMPARE_WITH_TIMEOUT(printAccesses(server, 1), 1, 10000);
        } else {
            QCOMPARE(texts.last(), QStringLiteral("Print error: You may not print this document to a file: that "
                                                  "needs the right to download it."));
            QVERIFY(!QFile::exists(file));
            QTest::qWait(300);
            QCOMPARE(printAccesses(server, 0), 0);
            QCOMPARE(printAccesses(server, 1), 0);
        }
        QFile::remove(file);
        QCOMPARE(spools(), QStringList());
    }

    // What the print dialog asks for, as it writes it on the printer:
    // copies, the page set, the "Pages" field and the from-to range (with
    // the page set turned round as the dialog turns it when the range starts
    // on an even page). The sheets that come out of the queue and the
    // records are the same count.
    void recordsMatchTheSheets_data()
    {
        QTest::addColumn<int>("copies");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("from"); // 0: no from-to range
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<int>>("printed");
        QTest::newRow("2 copies") << 2 << QStringList{} << 0 << 0 << QList<int>{1, 2, 3, 4};
        QTest::newRow("odd pages") << 1 << QStringList{QStringLiteral("page-set"), QStringLiteral("odd")} << 0 << 0
                                   << QList<int>{1, 3};
        QTest::newRow("pages 1,3-4") << 1 << QStringList{QStringLiteral("page-ranges"), QStringLiteral("1,3-4")} << 0
                                     << 0 << QList<int>{1, 3, 4};
        // The reader chose odd pages from 2 to 4; the dialog wrote "even".
        QTest::newRow("odd of 2 to 4") << 1 << QStringList{QStringLiteral("page-set"), QStringLiteral("even")} << 2
                                       << 4 << QList<int>{3};
    }

    void recordsMatchTheSheets()
    {
        QFETCH(int, copies);
        QFETCH(QStringList, options);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<int>, printed);
        DocServerFixture server;
        QVERIFY(server.start());
        const QSharedPointer<Document> book = openBook(server);
        QCOMPARE(book->state(), Document::Opened);
        QSharedPointer<QPrinter> printer = queuePrinter();
        printer->setCopyCount(copies);
        if (from > 0) {
            printer->setPrintRange(QPrinter::PageRange);
            printer->setFromTo(from, to);
        }
        PrintRange::setCupsOptions(printer.data(), options);
        const QList<int> pages = PrintRange::take(printer.data()).apply({1, 2, 3, 4});
        QCOMPARE(pages, printed);
        // The queue is not told the range again.
        QCOMPARE(PrintRange::cupsOption(printer.data(), QStringLiteral("page-set")), QString());
        QCOMPARE(PrintRange::cupsOption(printer.data(), QStringLiteral("page-ranges")), QString());

        const QStringList before = outputs();
        auto *performer = new StandardPrintPerformer(printer);
        auto *task = new PrintTask(book, pages, performer);
        performer->setParent(task);
        QSignalSpy finished(task, &PrintTask::finished);
        const QStringList texts = runToEnd(task);
        QVERIFY2(finished.size() == 1, qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(texts.contains(QStringLiteral("Waiting at the printer...")));
        const int sheets = int(printed.size()) * copies;
        const QString arrived = arrivedOutput(before, sheets);
        QVERIFY2(!arrived.isEmpty(), "no output of as many sheets as pages times copies");
        for (int page : printed)
            QTRY_COMPARE_WITH_TIMEOUT(printAccesses(server, page), copies, 10000);
        for (int page : {1, 2, 3, 4})
            if (!printed.contains(page))
                QCOMPARE(printAccesses(server, page), 0);
        QCOMPARE(printAccesses(server, 0), 1);
        QFile::remove(arrived);
    }

    // A stopped queue is refused before anything is fetched or sent.
    void stoppedQueueRefuses()
    {
        DocServerFixture server;
        QVERIFY(server.start());
        const QSharedPointer<Document> book = openBook(server);
        const QSharedPointer<QPrinter> printer = companionPrinter(QStringLiteral("-stopped"));
        QVERIFY2(printer, "no stopped queue (tools/dev makes one)");
        const QString stopped = printer->printerName();
        auto *performer = new StandardPrintPerformer(printer);
        auto *task = new PrintTask(book, {1}, performer);
        performer->setParent(task);
        const QStringList texts = runToEnd(task);
        QCOMPARE(texts.last(), QStringLiteral("Print error: The printer %1 is stopped. Ask the staff to start it, or "
                                              "choose another printer.")
                                   .arg(stopped));
        cups_job_t *jobs = nullptr;
        const int count = cupsGetJobs(&jobs, stopped.toLocal8Bit().constData(), 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(count, jobs);
        QCOMPARE(count, 0);
        QTest::qWait(300);
        QCOMPARE(printAccesses(server, 1), 0);
        QCOMPARE(spools(), QStringList());
    }

    // A job held at the printer says so and records nothing; released, it
    // prints and records its pages; cancelled there, it records none.
    void heldJobRecordsOnlyWhenPrinted_data()
    {
        QTest::addColumn<bool>("release");
        QTest::newRow("released") << true;
        QTest::newRow("cancelled at the printer") << false;
    }

    void heldJobRecordsOnlyWhenPrinted()
    {
        QFETCH(bool, release);
        StandardPrintPerformer::setFollowInterval(200);
        DocServerFixture server;
        QVERIFY(server.start());
        const QSharedPointer<Document> book = openBook(server);
        const QSharedPointer<QPrinter> printer = companionPrinter(QStringLiteral("-held"));
        QVERIFY2(printer, "no holding queue (tools/dev makes one)");
        const QString held = printer->printerName();
        const QStringList before = outputs();
        auto *performer = new StandardPrintPerformer(printer);
        QPointer<PrintTask> task = new PrintTask(book, {2, 3}, performer);
        performer->setParent(task);
        QStringList texts;
        connect(task.data(), qOverload<const QString &>(&PrintTask::stateChanged),
                [&texts](const QString &text) { texts << text; });
        QSignalSpy finished(task.data(), &PrintTask::finished);
        task->start();
        const QString heldText = QStringLiteral("Held at the printer: it prints once the staff release it");
        QTRY_VERIFY_WITH_TIMEOUT(texts.contains(heldText), 60000);
        const int job = performer->job();
        QVERIFY(job > 0);
        QTest::qWait(1000);
        QCOMPARE(printAccesses(server, 2), 0);
        QCOMPARE(printAccesses(server, 0), 0);
        QVERIFY(task);

        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", job);
        if (release) {
            ipp_t *request = ippNewRequest(IPP_OP_RELEASE_JOB);
            ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
            ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
            ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/jobs"));
        } else {
            QVERIFY(cupsCancelJob2(CUPS_HTTP_DEFAULT, held.toLocal8Bit().constData(), job, 0) == IPP_STATUS_OK);
        }
        QTRY_VERIFY_WITH_TIMEOUT(task.isNull(), 60000);
        StandardPrintPerformer::setFollowInterval(1000);
        if (release) {
            QCOMPARE(finished.size(), 1);
            QTRY_COMPARE_WITH_TIMEOUT(printAccesses(server, 2), 1, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(printAccesses(server, 3), 1, 10000);
            QCOMPARE(printAccesses(server, 0), 1);
            const QString arrived = arrivedOutput(before, 2);
            QVERIFY(!arrived.isEmpty());
            QFile::remove(arrived);
        } else {
            QCOMPARE(finished.size(), 0);
            QCOMPARE(texts.last(),
                     QStringLiteral("Print error: the job was cancelled at the printer; nothing is recorded as printed"));
            QTest::qWait(500);
            QCOMPARE(printAccesses(server, 2), 0);
            QCOMPARE(printAccesses(server, 0), 0);
        }
    }

    // Grey chosen in the queue's own properties (its ColorModel), not
    // through the printer's colour mode: the sheets come out grey.
    void greyFromTheQueuesOwnOption()
    {
        DocServerFixture server;
        QVERIFY(server.start());
        const QSharedPointer<Document> book = openBook(server);
        QSharedPointer<QPrinter> printer = queuePrinter();
        PrintRange::setCupsOptions(printer.data(), {QStringLiteral("ColorModel"), QStringLiteral("Gray")});
        auto *performer = new StandardPrintPerformer(printer);
        QVERIFY(performer->grayscale());
        QVERIFY(printer->colorMode() == QPrinter::Color);
        const QStringList before = outputs();
        auto *task = new PrintTask(book, {3}, performer);
        performer->setParent(task);
        runToEnd(task);
        // The reader's printer is as it was for the next job.
        QVERIFY(printer->colorMode() == QPrinter::Color);
        const QString arrived = arrivedOutput(before, 1);
        QVERIFY(!arrived.isEmpty());
        const QImage rgb = load(arrived)->page(0)->renderToImage(24, 24).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); y += 3)
            for (int x = 0; x < rgb.width(); x += 3) {
                const QRgb p = rgb.pixel(x, y);
                QVERIFY2(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p), "a coloured pixel on a grey job");
            }
        QFile::remove(arrived);
    }
};

QTEST_MAIN(tst_CupsPrinting)
#include "tst_cupsprinting.moc"
