// The system-printer performer on Qt's PDF output: one sheet per page with
// no blank first sheet, landscape pages turned to fill a portrait sheet,
// grey scale when the printer asks for it, print images of bounded size
// whatever the page's shape, a job that reaches its file only when it ends,
// pages turned by their own /Rotate printed upright, and its failures. The
// jobs go to files, so the performers here may write them (the reader's
// download right).

#include "document/rendercap.h"
#include "print/standardprintperformer.h"
#include "testpdf.h"

#include <poppler-qt6.h>

#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class tst_StandardPrintPerformer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QSharedPointer<QPrinter> printer(const QString &name, QPrinter::ColorMode mode = QPrinter::Color) const
    {
        QSharedPointer<QPrinter> p(new QPrinter(QPrinter::HighResolution));
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(m_dir.filePath(name));
        p->setPageSize(QPageSize(QPageSize::A4));
        p->setPageOrientation(QPageLayout::Portrait);
        p->setColorMode(mode);
        return p;
    }

    // Prints the pages as a task would: each after the previous printed().
    static bool printJob(StandardPrintPerformer &performer, const QList<QByteArray> &pages)
    {
        QSignalSpy began(&performer, &AbstractPrintPerformer::began);
        QSignalSpy error(&performer, qOverload<>(&AbstractPrintPerformer::error));
        performer.begin(QStringLiteral("book.pdf"), QStringLiteral("Book"));
        if (began.isEmpty())
            return false;
        int number = 0;
        for (const QByteArray &page : pages) {
            QSignalSpy printed(&performer, &AbstractPrintPerformer::printed);
            performer.print(++number, page);
            if (!printed.wait(20000))
                return false;
        }
        QSignalSpy delivered(&performer, &AbstractPrintPerformer::delivered);
        performer.end();
        if (!QTest::qWaitFor([&] { return !delivered.isEmpty() || !error.isEmpty(); }, 20000))
            return false;
        return error.isEmpty() && delivered.size() == 1;
    }

    static QList<QImage> sheets(const QString &file)
    {
        std::unique_ptr<Poppler::Document> document(Poppler::Document::load(file));
        QList<QImage> images;
        for (int i = 0; document && i < document->numPages(); ++i)
            images << document->page(i)->renderToImage(36, 36);
        return images;
    }

    static bool dark(const QImage &image, double x, double y)
    {
        return qGray(image.pixel(int(x * (image.width() - 1)), int(y * (image.height() - 1)))) < 100;
    }

    static QByteArray redPage() { return TestPdf::a4Page(QString(), QColor(220, 40, 40)); }

private Q_SLOTS:
    // A portrait and a landscape page (the sample pages carry a black bar
    // across their upper left quarter): two portrait sheets, the second
    // turned a quarter clockwise so the bar stands at the right edge.
    void sheetsAndTurning()
    {
        StandardPrintPerformer performer(printer(QStringLiteral("job.pdf")));
        performer.setFileOutputAllowed(true);
        QVERIFY(printJob(performer, {TestPdf::make(595, 842), TestPdf::make(842, 595)}));
        const QList<QImage> out = sheets(m_dir.filePath(QStringLiteral("job.pdf")));
        QCOMPARE(out.size(), 2);
        for (const QImage &sheet : out)
            QVERIFY(sheet.height() > sheet.width());
        QVERIFY(dark(out[0], 0.1, 0.05));
        QVERIFY(!dark(out[0], 0.9, 0.05));
        QVERIFY(dark(out[1], 0.97, 0.2));
        QVERIFY(!dark(out[1], 0.03, 0.2));
    }

    // A portrait page that its own /Rotate lays on its side prints as it
    // was made: upright on a portrait sheet, the bar at its upper left,
    // whichever way the quarter turn goes.
    void rotatedPagePrintsUpright_data()
    {
        QTest::addColumn<int>("degrees");
        QTest::newRow("/Rotate 90") << 90;
        QTest::newRow("/Rotate 270") << 270;
    }

    void rotatedPagePrintsUpright()
    {
        QFETCH(int, degrees);
        const QString name = QStringLiteral("rotated%1.pdf").arg(degrees);
        StandardPrintPerformer performer(printer(name));
        performer.setFileOutputAllowed(true);
        QVERIFY(printJob(performer, {TestPdf::rotated(TestPdf::make(595, 842), degrees)}));
        const QImage sheet = sheets(m_dir.filePath(name)).value(0);
        QVERIFY(!sheet.isNull());
        QVERIFY(sheet.height() > sheet.width());
        QVERIFY(dark(sheet, 0.1, 0.05));
        QVERIFY(!dark(sheet, 0.9, 0.05));
        QVERIFY(!dark(sheet, 0.1, 0.95));
    }

    // A square page on a portrait sheet fills its width and stays square,
    // centred: nothing of the page is stretched to the sheet's height.
    void pageKeepsItsProportions()
    {
        StandardPrintPerformer performer(printer(QStringLiteral("square.pdf")));
        performer.setFileOutputAllowed(true);
        QVERIFY(printJob(performer, {TestPdf::withMediaBox(redPage(), 595, 595)}));
        const QImage sheet = sheets(m_dir.filePath(QStringLiteral("square.pdf"))).value(0);
        QVERIFY(!sheet.isNull());
        const auto red = [&sheet](double x, double y) {
            const QRgb pixel = sheet.pixel(int(x * (sheet.width() - 1)), int(y * (sheet.height() - 1)));
            return qRed(pixel) > 180 && qGreen(pixel) < 100;
        };
        QVERIFY(red(0.5, 0.5));
        QVERIFY(red(0.1, 0.5) && red(0.9, 0.5));
        QVERIFY(!red(0.5, 0.05));
        QVERIFY(!red(0.5, 0.95));
    }

    void greyScale_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("grey");
        QTest::newRow("colour") << int(QPrinter::Color) << false;
        QTest::newRow("grey scale") << int(QPrinter::GrayScale) << true;
    }

    void greyScale()
    {
        QFETCH(int, mode);
        QFETCH(bool, grey);
        const QString name = QStringLiteral("mode%1.pdf").arg(mode);
        StandardPrintPerformer performer(printer(name, QPrinter::ColorMode(mode)));
        performer.setFileOutputAllowed(true);
        QVERIFY(printJob(performer, {redPage()}));
        const QImage sheet = sheets(m_dir.filePath(name)).value(0);
        QVERIFY(!sheet.isNull());
        const QRgb middle = sheet.pixel(sheet.width() / 2, sheet.height() / 2);
        QCOMPARE(qRed(middle) == qGreen(middle) && qGreen(middle) == qBlue(middle), grey);
    }

    void renderResolution_data()
    {
        QTest::addColumn<QSizeF>("sheet");
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<double>("dpi");
        // An A4 sheet at 1200 dpi fits the box by its width: 1300 pixels
        // over 8.27 inches.
        QTest::newRow("A4 on A4") << QSizeF(9921, 14031) << QSizeF(595.276, 841.89) << 1300 / (595.276 / 72);
        // Landscape: the box turns, its 1300 pixels go down the page.
        QTest::newRow("landscape") << QSizeF(9921, 14031) << QSizeF(841.89, 595.276) << 1300 / (595.276 / 72);
        // A narrow page fits the box by the smaller ratio: its length sets
        // the resolution.
        QTest::newRow("narrow page") << QSizeF(1000, 1000) << QSizeF(144, 720) << 1300 / 10.0;
        // A strip 100 inches long fits the turned A4 box's 1838 pixels.
        QTest::newRow("strip") << QSizeF(9921, 14031) << QSizeF(7200, 50) << 1300 * 14031 / 9921.0 / 100;
        QTest::newRow("unreadable page") << QSizeF(1000, 1000) << QSizeF(-1, -1) << 0.0;
    }

    void renderResolution()
    {
        QFETCH(QSizeF, sheet);
        QFETCH(QSizeF, page);
        QFETCH(double, dpi);
        QVERIFY(qAbs(StandardPrintPerformer::renderResolution(sheet, page) - dpi) < 0.5);
    }

    // What the print dialog chose reaches the queue with the job. A
    // landscape layout is not told again: the job's sheets are landscape
    // already, and an empty "landscape" reads as false to CUPS.
    void cupsOptionsFromTheDialog()
    {
        QSharedPointer<QPrinter> p = printer(QStringLiteral("options.pdf"));
        p->setPageSize(QPageSize(QPageSize::A5));
        p->setPageOrientation(QPageLayout::Landscape);
        p->setCopyCount(3);
        p->setCollateCopies(true);
        StandardPrintPerformer performer(p);
        performer.setFileOutputAllowed(true);
        using Option = std::pair<QByteArray, QByteArray>;
        QCOMPARE(performer.cupsOptions(),
                 (QList<Option>{{"media", "A5"}, {"copies", "3"}, {"Collate", "True"},
                                {"sides", "one-sided"}}));
        p->setCopyCount(1);
        p->setPageOrientation(QPageLayout::Portrait);
        QCOMPARE(performer.cupsOptions(), (QList<Option>{{"media", "A5"}, {"sides", "one-sided"}}));
    }

    void stripWithinTheCap_data()
    {
        QTest::addColumn<QSizeF>("page");
        QTest::newRow("A4") << QSizeF(595, 842);
        QTest::newRow("strip 7200 x 50") << QSizeF(7200, 50);
        QTest::newRow("strip 50 x 7200") << QSizeF(50, 7200);
        QTest::newRow("strip 14400 x 2") << QSizeF(14400, 2);
    }

    // The print image of a page of any shape fits the render box, so stays
    // far inside the render cap, and still shows the page (on a strip two
    // points high, a trace of its bar).
    void stripWithinTheCap()
    {
        QFETCH(QSizeF, page);
        const QImage image = StandardPrintPerformer::renderForSheet(TestPdf::make(page.width(), page.height()),
                                                                    QSizeF(9921, 14031), false);
        QVERIFY(!image.isNull());
        QVERIFY2(image.width() <= 1300 + 1 && image.height() <= 2000, qPrintable(QStringLiteral("%1 x %2").arg(image.width()).arg(image.height())));
        QVERIFY(qint64(image.width()) * image.height() <= RenderCap::MaxPixels);
        QVERIFY(std::max(image.width(), image.height()) >= 1300);
        bool inked = false;
        for (int y = 0; y < image.height() && !inked; ++y) {
            for (int x = 0; x < image.width() && !inked; ++x)
                inked = qGray(image.pixel(x, y)) < 250;
        }
        QVERIFY(inked);
    }

    void cannotStart()
    {
        QSharedPointer<QPrinter> p = printer(QStringLiteral("none/there/job.pdf"));
        StandardPrintPerformer performer(p);
        performer.setFileOutputAllowed(true);
        QSignalSpy error(&performer, qOverload<const QString &>(&AbstractPrintPerformer::error));
        QSignalSpy began(&performer, &AbstractPrintPerformer::began);
        performer.begin(QStringLiteral("book.pdf"), QStringLiteral("Book"));
        QCOMPARE(began.size(), 0);
        QCOMPARE(error.size(), 1);
        QCOMPARE(error[0][0].toString(), QStringLiteral("Cannot start printing."));
    }

    // The job is written to a private spool and reaches the file the print
    // dialog chose only when it ends; aborting, or dropping the performer
    // (the task aborted, the viewer quit), leaves neither file behind, and
    // a page still rendering when that happens is not answered.
    void nothingLeftUnlessEnded_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("abort") << false;
        QTest::newRow("destroyed mid-job") << true;
    }

    void nothingLeftUnlessEnded()
    {
        QFETCH(bool, destroy);
        const QString target = m_dir.filePath(QStringLiteral("aborted%1.pdf").arg(destroy));
        QSharedPointer<QPrinter> p = printer(QFileInfo(target).fileName());
        auto *performer = new StandardPrintPerformer(p);
        performer->setFileOutputAllowed(true);
        QSignalSpy error(performer, qOverload<const QString &>(&AbstractPrintPerformer::error));
        QSignalSpy printed(performer, &AbstractPrintPerformer::printed);
        QSignalSpy delivered(performer, &AbstractPrintPerformer::delivered);
        performer->begin(QStringLiteral("book.pdf"), QStringLiteral("Book"));
        const QString spool = performer->spoolFileName();
        QVERIFY(QFile::exists(spool));
        QVERIFY(!spool.endsWith(QStringLiteral(".pdf")));
        // Private: no one else may read the job or plant a file in its way.
        const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                                | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(QFileInfo(spool).absolutePath()).permissions() & others, QFileDevice::Permissions());
        performer->print(1, TestPdf::make());
        QVERIFY(printed.wait(20000));
        performer->print(2, TestPdf::make());
        if (destroy) {
            delete performer;
        } else {
            performer->abort();
            for (int turn = 0; turn < 10; ++turn)
                QCoreApplication::processEvents();
            QCOMPARE(printed.size(), 1);
            QCOMPARE(error.size(), 0);
            QCOMPARE(delivered.size(), 0);
            QVERIFY(performer->spoolFileName().isEmpty());
            delete performer;
        }
        QVERIFY(!QFile::exists(spool));
        QVERIFY(!QFileInfo::exists(QFileInfo(spool).absolutePath()));
        QVERIFY(!QFile::exists(target));
        // The shared printer still prints to the reader's file.
        QCOMPARE(p->outputFileName(), target);
        QCOMPARE(p->outputFormat(), QPrinter::PdfFormat);
    }

    // A job that got no page sends nothing: no blank sheet.
    void jobWithoutPagesSendsNothing()
    {
        const QString target = m_dir.filePath(QStringLiteral("empty.pdf"));
        StandardPrintPerformer performer(printer(QStringLiteral("empty.pdf")));
        performer.setFileOutputAllowed(true);
        QVERIFY(printJob(performer, {}));
        QVERIFY(!QFile::exists(target));
    }

    // A page that cannot be rendered is a page error naming the page, not
    // a blank sheet.
    void unrenderablePageIsAnError()
    {
        StandardPrintPerformer performer(printer(QStringLiteral("broken.pdf")));
        performer.setFileOutputAllowed(true);
        QSignalSpy error(&performer, qOverload<const QString &>(&AbstractPrintPerformer::error));
        performer.begin(QStringLiteral("book.pdf"), QStringLiteral("Book"));
        performer.print(4, QByteArray("%PDF-1.4 no page here"));
        QVERIFY(error.wait(20000));
        QCOMPARE(error[0][0].toString(), QStringLiteral("page 4 could not be rendered"));
        QVERIFY(performer.spoolFileName().isEmpty());
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("broken.pdf"))));
    }
};

QTEST_MAIN(tst_StandardPrintPerformer)
#include "tst_standardprintperformer.moc"
