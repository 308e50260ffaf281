// Print jobs through the system's print scheduler: the sample book's pages
// fetched from the document server, printed on a CUPS queue in the
// printer's native format, and read back from the PDF that the queue's
// PDF back-end writes; and jobs aborted, dropped on quitting or stopped by a
// corrupted page, which must leave the queue without a new job and no spool
// behind. Needs the queue named by VELLUMO_PRINT_QUEUE (the test script sets
// one up); skipped when the variable is not set.

#include "print/printtask.h"
#include "print/standardprintperformer.h"

#include "docserverfixture.h"
#include "peerfixture.h"
#include "samplebook.h"
#include "testenvironment.h"
#include "testpdf.h"

#include "connection/connection.h"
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
        QString arrived;
        const auto complete = [&] {
            m_output.refresh();
            for (const QString &name : m_output.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time)) {
                if (before.contains(name))
                    continue;
                const auto document = load(m_output.filePath(name));
                if (document && document->numPages() == 2) {
                    arrived = m_output.filePath(name);
                    return true;
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(complete(), 60000);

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
};

QTEST_MAIN(tst_CupsPrinting)
#include "tst_cupsprinting.moc"
