// Hot-folder jobs: the merged file's name, its pages in print order, the one
// rename into the folder, a long job delivered whole, a job assembled where
// no planted link reaches it, and the failures the reader must see.

#include "print/hotfolderprintperformer.h"
#include "print/pdfmerger.h"
#include "testpdf.h"

#include <poppler-qt6.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class tst_HotFolderPrintPerformer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QDir m_folder;

    // Runs one job and returns the error texts it reported.
    static QStringList run(HotFolderPrintPerformer &performer, const QString &name,
                           const QList<QPair<int, QByteArray>> &pages)
    {
        QSignalSpy error(&performer, qOverload<const QString &>(&AbstractPrintPerformer::error));
        QSignalSpy began(&performer, &AbstractPrintPerformer::began);
        performer.begin(name, QStringLiteral("Title"));
        if (began.isEmpty())
            return {QStringLiteral("not begun")};
        for (const auto &page : pages) {
            QSignalSpy printed(&performer, &AbstractPrintPerformer::printed);
            const int errors = int(error.size());
            performer.print(page.first, page.second);
            if (!QTest::qWaitFor([&] { return !printed.isEmpty() || int(error.size()) > errors; }, 10000))
                return {QStringLiteral("no answer")};
            if (int(error.size()) > errors)
                break;
        }
        QSignalSpy delivered(&performer, &AbstractPrintPerformer::delivered);
        const int errors = int(error.size());
        performer.end();
        if (!QTest::qWaitFor([&] { return !delivered.isEmpty() || int(error.size()) > errors; }, 60000))
            return {QStringLiteral("not delivered")};
        QStringList texts;
        for (const QList<QVariant> &e : error)
            texts << e.at(0).toString();
        return texts;
    }

    static QByteArray page(int n) { return TestPdf::a4Page(QStringLiteral("Page %1").arg(n)); }

    static QStringList pageTexts(const QString &file)
    {
        std::unique_ptr<Poppler::Document> document(Poppler::Document::load(file));
        QStringList texts;
        if (!document)
            return texts;
        for (int i = 0; i < document->numPages(); ++i)
            texts << document->page(i)->text(QRectF()).trimmed();
        return texts;
    }

private Q_SLOTS:
    void init()
    {
        m_folder = QDir(m_dir.filePath(QStringLiteral("hot")));
        QVERIFY(m_folder.removeRecursively());
        QVERIFY(QDir().mkpath(m_folder.path()));
    }

    void fileName_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("expected");
        QTest::newRow("extension") << "annals.pdf" << "annals-20110303140509.pdf";
        QTest::newRow("no extension") << "annals" << "annals-20110303140509.pdf";
        QTest::newRow("two dots") << "annals.vol1.pdf" << "annals.vol1-20110303140509.pdf";
        // What a shop's watcher would choke on or never see.
        QTest::newRow("line break and ';'") << "ann\nals;1.pdf" << "ann_als_1-20110303140509.pdf";
        QTest::newRow("leading dot") << ".annals.pdf" << "_annals-20110303140509.pdf";
    }

    void fileName()
    {
        QFETCH(QString, document);
        QFETCH(QString, expected);
        const QDateTime stamp(QDate(2011, 3, 3), QTime(14, 5, 9));
        QCOMPARE(HotFolderPrintPerformer::fileName(document, stamp), expected);
    }

    // Pages arrive in the folder in the order printed, not page order, in
    // one file with the stamped name; nothing is left in the temporary folder.
    void pagesMergedInPrintOrder()
    {
        HotFolderPrintPerformer performer(m_folder);
        QCOMPARE(run(performer, QStringLiteral("annals.pdf"), {{3, page(3)}, {1, page(1)}, {3, page(3)}}),
                 QStringList());
        const QStringList files = m_folder.entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^annals-\\d{14}\\.pdf$")).match(files.first()).hasMatch());
        QCOMPARE(files.first(), QFileInfo(performer.temporaryFilePath()).fileName());
        QVERIFY(!QFile::exists(performer.temporaryFilePath()));
        QCOMPARE(pageTexts(m_folder.filePath(files.first())),
                 (QStringList{QStringLiteral("Page 3"), QStringLiteral("Page 1"), QStringLiteral("Page 3")}));
    }

    void deliveryFailures_data()
    {
        QTest::addColumn<int>("failure");
        QTest::newRow("folder missing") << 0;
        QTest::newRow("same name already waiting") << 1;
        QTest::newRow("empty job") << 2;
    }

    // Nothing reached the print shop: the job says so.
    void deliveryFailures()
    {
        QFETCH(int, failure);
        HotFolderPrintPerformer performer(failure == 0 ? QDir(m_dir.filePath(QStringLiteral("missing"))) : m_folder);
        QList<QPair<int, QByteArray>> pages{{1, page(1)}};
        if (failure == 2)
            pages.clear();
        if (failure == 1) {
            // Two jobs of one document in the same second get one name; the
            // file the shop has not taken yet is kept as it is.
            QSignalSpy error(&performer, qOverload<const QString &>(&AbstractPrintPerformer::error));
            performer.begin(QStringLiteral("annals.pdf"), QString());
            QSignalSpy printed(&performer, &AbstractPrintPerformer::printed);
            performer.print(1, page(1));
            QVERIFY(printed.wait(10000));
            QFile waiting(m_folder.filePath(QFileInfo(performer.temporaryFilePath()).fileName()));
            QVERIFY(waiting.open(QIODevice::WriteOnly));
            waiting.write("the first job");
            waiting.close();
            performer.end();
            QTRY_COMPARE_WITH_TIMEOUT(error.size(), 1, 10000);
            QCOMPARE(error[0][0].toString(), QStringLiteral("Cannot move file to hot folder."));
            QVERIFY(waiting.open(QIODevice::ReadOnly));
            QCOMPARE(waiting.readAll(), QByteArray("the first job"));
            QFile::remove(performer.temporaryFilePath());
            return;
        }
        QCOMPARE(run(performer, QStringLiteral("annals.pdf"), pages),
                 QStringList{QStringLiteral("Cannot move file to hot folder.")});
        QFile::remove(performer.temporaryFilePath());
    }

    // A page the splicer cannot read would silently be missing from the
    // shop's print; the job stops with an error instead.
    void unreadablePageStopsTheJob()
    {
        HotFolderPrintPerformer performer(m_folder);
        const QStringList errors = run(performer, QStringLiteral("annals.pdf"),
                                       {{1, page(1)}, {2, QByteArray("%PDF-1.4 broken")}});
        QCOMPARE(errors.value(0), QStringLiteral("Cannot read page 2."));
    }

    void abortRemovesTheTemporaryFile()
    {
        HotFolderPrintPerformer performer(m_folder);
        performer.begin(QStringLiteral("annals.pdf"), QString());
        QSignalSpy printed(&performer, &AbstractPrintPerformer::printed);
        performer.print(1, page(1));
        QVERIFY(printed.wait(10000));
        performer.abort();
        QVERIFY(!QFile::exists(performer.temporaryFilePath()));
        QVERIFY(m_folder.entryList(QDir::Files).isEmpty());
    }

    // More pages than the merge keeps files open for: every page arrives,
    // in order, in one file; delivered() follows once it is in the folder,
    // and the working folder with the page files is gone.
    void longJobDeliveredWhole()
    {
        const int count = PdfMerger::KeptOpen + 7;
        QList<QPair<int, QByteArray>> pages;
        QStringList expected;
        for (int n = 1; n <= count; ++n) {
            pages.append({n, page(n)});
            expected << QStringLiteral("Page %1").arg(n);
        }
        HotFolderPrintPerformer performer(m_folder);
        QSignalSpy delivered(&performer, &AbstractPrintPerformer::delivered);
        QCOMPARE(run(performer, QStringLiteral("annals.pdf"), pages), QStringList());
        QCOMPARE(delivered.size(), 1);
        const QStringList files = m_folder.entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QCOMPARE(pageTexts(m_folder.filePath(files.first())), expected);
        QTRY_VERIFY(!QFileInfo::exists(QFileInfo(performer.temporaryFilePath()).path()));
    }

    // The job is assembled in a folder of its own that only its owner can
    // enter, not in the shared temporary folder.
    void privateWorkingFolder()
    {
        HotFolderPrintPerformer performer(m_folder);
        QSignalSpy began(&performer, &AbstractPrintPerformer::began);
        performer.begin(QStringLiteral("annals.pdf"), QString());
        QCOMPARE(began.size(), 1);
        const QFileInfo working(QFileInfo(performer.temporaryFilePath()).path());
        QVERIFY(working.isDir());
        QVERIFY(working.absoluteFilePath() != QFileInfo(QDir::tempPath()).absoluteFilePath());
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(working.permissions() & others, QFile::Permissions());
        performer.abort();
    }

    // Links planted in the shared temporary folder under every name the job
    // could have had there are left alone, and so is what they point to.
    void plantedLinkLeftAlone()
    {
        const QString document = QStringLiteral("planted-%1.pdf").arg(QCoreApplication::applicationPid());
        QFile victim(m_dir.filePath(QStringLiteral("victim")));
        QVERIFY(victim.open(QIODevice::WriteOnly));
        victim.write("precious");
        victim.close();
        QStringList links;
        const QDateTime now = QDateTime::currentDateTime();
        for (int second = -2; second <= 60; ++second) {
            const QString link = QDir::temp().absoluteFilePath(HotFolderPrintPerformer::fileName(document, now.addSecs(second)));
            QFile::remove(link);
            QVERIFY(QFile::link(victim.fileName(), link));
            links << link;
        }
        HotFolderPrintPerformer performer(m_folder);
        const QStringList errors = run(performer, document, {{1, page(1)}, {2, page(2)}});
        QStringList stillLinks;
        for (const QString &link : links) {
            if (QFileInfo(link).isSymLink() && QFileInfo(link).symLinkTarget() == victim.fileName())
                stillLinks << link;
            QFile::remove(link);
        }
        QCOMPARE(errors, QStringList());
        QCOMPARE(stillLinks, links);
        QVERIFY(victim.open(QIODevice::ReadOnly));
        QCOMPARE(victim.readAll(), QByteArray("precious"));
        const QStringList files = m_folder.entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(!QFileInfo(m_folder.filePath(files.first())).isSymLink());
        QCOMPARE(pageTexts(m_folder.filePath(files.first())), (QStringList{QStringLiteral("Page 1"), QStringLiteral("Page 2")}));
    }

    void deliverWithoutReplacing()
    {
        QTemporaryDir source;
        const QString file = source.filePath(QStringLiteral("job.pdf"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("one");
        f.close();
        QVERIFY(HotFolderPrintPerformer::deliver(file, m_folder));
        QVERIFY(!QFile::exists(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("two");
        f.close();
        QVERIFY(!HotFolderPrintPerformer::deliver(file, m_folder));
        QFile delivered(m_folder.filePath(QStringLiteral("job.pdf")));
        QVERIFY(delivered.open(QIODevice::ReadOnly));
        QCOMPARE(delivered.readAll(), QByteArray("one"));
    }
};

QTEST_MAIN(tst_HotFolderPrintPerformer)
#include "tst_hotfolderprintperformer.moc"
