// The documents folder: which paths reach a file (none outside the folder),
// page splitting checked with poppler the way the viewer reads pages, page
// sizes, the split cache, and damaged or changed files.

#include "docserver/documentlibrary.h"
#include "docserver/pdfdocument.h"
#include "samplebook.h"

#include <poppler-qt6.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString SampleBookFile = QStringLiteral(VELLUMO_SAMPLES_DIR "/documents/book.pdf");

bool sameSize(const QSizeF &a, const QSizeF &b)
{
    return qAbs(a.width() - b.width()) < 0.01 && qAbs(a.height() - b.height()) < 0.01;
}

} // namespace

class tst_DocumentLibrary : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString docs() const { return m_dir.filePath(QStringLiteral("docs")); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(QFile::exists(SampleBookFile));
        QDir root(m_dir.path());
        QVERIFY(root.mkpath(QStringLiteral("docs/sub")));
        QVERIFY(QFile::copy(SampleBookFile, root.filePath(QStringLiteral("docs/book.pdf"))));
        QVERIFY(QFile::copy(SampleBookFile, root.filePath(QStringLiteral("docs/sub/inner.pdf"))));
        QVERIFY(QFile::copy(SampleBookFile, root.filePath(QStringLiteral("outside.pdf"))));
        QVERIFY(QFile::link(QStringLiteral("../outside.pdf"), root.filePath(QStringLiteral("docs/link-out.pdf"))));
        QVERIFY(QFile::link(m_dir.path(), root.filePath(QStringLiteral("docs/folder-out"))));
        QVERIFY(QFile::link(QStringLiteral("book.pdf"), root.filePath(QStringLiteral("docs/link-in.pdf"))));
        QFile notes(root.filePath(QStringLiteral("docs/notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("%PDF-1.4 but not a document");
        notes.close();
        QFile fake(root.filePath(QStringLiteral("docs/damaged.pdf")));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("this is no PDF at all\n");
    }

    void resolvesOnlyPdfFilesInsideTheFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key");
        QTest::newRow("file") << "/book.pdf" << "/book.pdf";
        QTest::newRow("file in a subfolder") << "/sub/inner.pdf" << "/sub/inner.pdf";
        QTest::newRow("doubled slash inside") << "/sub//inner.pdf" << "/sub/inner.pdf";
        QTest::newRow("link inside the folder") << "/link-in.pdf" << "/book.pdf";
        QTest::newRow("parent folder") << "/../outside.pdf" << "";
        QTest::newRow("parent then back in") << "/sub/../book.pdf" << "";
        QTest::newRow("absolute path") << QStringLiteral("/") + m_dir.filePath("outside.pdf") << "";
        QTest::newRow("system file") << "//etc/passwd" << "";
        QTest::newRow("link to a file outside") << "/link-out.pdf" << "";
        QTest::newRow("link to a folder outside") << "/folder-out/outside.pdf" << "";
        QTest::newRow("not a PDF file") << "/notes.txt" << "";
        QTest::newRow("folder") << "/sub" << "";
        QTest::newRow("missing") << "/missing.pdf" << "";
        QTest::newRow("no leading slash") << "book.pdf" << "";
        QTest::newRow("the folder itself") << "/" << "";
        QTest::newRow("zero character") << QStringLiteral("/book.pdf") + QChar(0) + QStringLiteral("x") << "";
    }

    void resolvesOnlyPdfFilesInsideTheFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, key);
        DocumentLibrary library(docs(), 1024 * 1024);
        QCOMPARE(library.keyFor(path), key);
    }

    void splitPagesAreValidAndMatchTheSizeList()
    {
        DocumentLibrary library(docs(), 64 * 1024 * 1024);
        std::shared_ptr<PdfDocument> pdf;
        QString error;
        QCOMPARE(library.document(QStringLiteral("/book.pdf"), &pdf, &error), DocumentLibrary::Ok);
        QCOMPARE(pdf->pageCount(), SampleBook::PageCount);
        QCOMPARE(pdf->title(), SampleBook::title());
        QCOMPARE(pdf->author(), SampleBook::author());
        const QList<QSizeF> sizes = pdf->pageSizes();
        QCOMPARE(sizes.size(), SampleBook::PageCount);

        for (int page = 1; page <= SampleBook::PageCount; ++page) {
            QByteArray bytes;
            QCOMPARE(library.page(QStringLiteral("/book.pdf"), page, &bytes, &error), DocumentLibrary::Ok);
            // Read back the way the viewer reads a page: its crop box, turned.
            std::unique_ptr<Poppler::Document> single = Poppler::Document::loadFromData(bytes);
            QVERIFY2(single && !single->isLocked(), qPrintable(QString::number(page)));
            QCOMPARE(single->numPages(), 1);
            const QSizeF shown = single->page(0)->pageSizeF();
            QVERIFY2(sameSize(shown, sizes.at(page - 1)),
                     qPrintable(QStringLiteral("page %1: %2x%3 in the list, %4x%5 in the PDF")
                                    .arg(page).arg(sizes.at(page - 1).width()).arg(sizes.at(page - 1).height())
                                    .arg(shown.width()).arg(shown.height())));
        }
        QCOMPARE(library.cachedPageCount(), SampleBook::PageCount);

        const QSizeF portrait = sizes.at(0);
        QVERIFY(portrait.height() > portrait.width());
        QVERIFY(sameSize(sizes.at(SampleBook::LandscapePage - 1), portrait.transposed()));
        QVERIFY(sameSize(sizes.at(SampleBook::RotatedPage - 1), portrait.transposed()));
        QVERIFY(sameSize(sizes.at(SampleBook::CroppedPage - 1), QSizeF(523, 770)));
    }

    void splitPageCarriesThatPagesText()
    {
        DocumentLibrary library(docs(), 1024 * 1024);
        QByteArray bytes;
        QString error;
        for (int page : {2, 3}) {
            QCOMPARE(library.page(QStringLiteral("/book.pdf"), page, &bytes, &error), DocumentLibrary::Ok);
            std::unique_ptr<Poppler::Document> single = Poppler::Document::loadFromData(bytes);
            QVERIFY(single);
            const QString text = single->page(0)->text(QRectF());
            QCOMPARE(text.contains(QLatin1String("lighthouse")), page == 3);
            // The footer "- n -"; poppler leaves out its spaces.
            QVERIFY(QString(text).remove(QLatin1Char(' ')).contains(QStringLiteral("-%1-").arg(page)));
        }
    }

    void servesSplitPagesFromTheCache()
    {
        DocumentLibrary library(docs(), 64 * 1024 * 1024);
        QByteArray first, second;
        QString error;
        QCOMPARE(library.page(QStringLiteral("/book.pdf"), 7, &first, &error), DocumentLibrary::Ok);
        QCOMPARE(library.page(QStringLiteral("/book.pdf"), 7, &second, &error), DocumentLibrary::Ok);
        QCOMPARE(library.cachedPageCount(), 1);
        // Output IDs differ between splits; the same bytes mean the cache served.
        QCOMPARE(second, first);
    }

    void refusesADamagedFileAsCorrupted()
    {
        DocumentLibrary library(docs(), 1024 * 1024);
        const QString key = library.keyFor(QStringLiteral("/damaged.pdf"));
        QCOMPARE(key, QStringLiteral("/damaged.pdf"));
        std::shared_ptr<PdfDocument> pdf;
        QByteArray bytes;
        QString error;
        QCOMPARE(library.document(key, &pdf, &error), DocumentLibrary::Corrupted);
        QVERIFY(!error.isEmpty());
        QCOMPARE(library.page(key, 1, &bytes, &error), DocumentLibrary::Corrupted);
        QVERIFY(bytes.isEmpty());
    }

    void readsAChangedFileAgain()
    {
        const QString file = QDir(docs()).filePath(QStringLiteral("changing.pdf"));
        QVERIFY(QFile::copy(SampleBookFile, file));
        DocumentLibrary library(docs(), 64 * 1024 * 1024);
        std::shared_ptr<PdfDocument> pdf;
        QString error;
        QByteArray before;
        QCOMPARE(library.page(QStringLiteral("/changing.pdf"), 3, &before, &error), DocumentLibrary::Ok);

        // Replace it with a one-page document made of page 2.
        QByteArray pageTwo;
        QCOMPARE(library.page(QStringLiteral("/changing.pdf"), 2, &pageTwo, &error), DocumentLibrary::Ok);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(pageTwo);
        out.close();

        QCOMPARE(library.document(QStringLiteral("/changing.pdf"), &pdf, &error), DocumentLibrary::Ok);
        QCOMPARE(pdf->pageCount(), 1);
        // The split of page 3 made before the change is never served again.
        QByteArray after;
        QCOMPARE(library.page(QStringLiteral("/changing.pdf"), 3, &after, &error), DocumentLibrary::Corrupted);

        QVERIFY(QFile::remove(file));
        QCOMPARE(library.document(QStringLiteral("/changing.pdf"), &pdf, &error), DocumentLibrary::NotFound);
    }
};

QTEST_GUILESS_MAIN(tst_DocumentLibrary)
#include "tst_documentlibrary.moc"
