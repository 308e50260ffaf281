#include "document/pagerenderer.h"
#include "document/rendercap.h"

#include "testpdf.h"
#include "testscan.h"

#include <QPainter>
#include <QStandardPaths>
#include <QtConcurrent>
#include <QtTest>

namespace {

// A scanned page: one JPEG picture of width x height pixels covering an A4
// page, as a book scanner's PDF has it.
QByteArray scannedPage(int width, int height)
{
    QImage picture(width, height, QImage::Format_Grayscale8);
    picture.fill(225);
    QPainter painter(&picture);
    for (int y = height / 10; y < height * 9 / 10; y += height / 40)
        painter.fillRect(QRect(width / 8, y, width * 3 / 4, height / 80), QColor(40, 40, 40));
    painter.setPen(QColor(60, 60, 60));
    painter.drawEllipse(QRect(width / 4, height / 4, width / 2, width / 2));
    painter.end();
    const QByteArray jpeg = TestScan::jpeg(picture);

    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, jpeg.toStdString());
    image.replaceDict(QPDFObjectHandle::parse(
        "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height)
        + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode >>"));
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>");
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "q 595 0 0 842 0 0 cm /Scan Do Q"));
    page.replaceKey("/Resources", QPDFObjectHandle::parse("<< /XObject << >> >>"));
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Scan", image);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    QPDFWriter out(pdf);
    out.setOutputMemory();
    out.write();
    std::unique_ptr<Buffer> bytes(out.getBuffer());
    return QByteArray(reinterpret_cast<const char *>(bytes->getBuffer()), qsizetype(bytes->getSize()));
}

} // namespace

class tst_PageRenderer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void colourImage_data();
    void colourImage();
    void monochromeImage();
    void rotatedPage_data();
    void rotatedPage();
    void notAPdf_data();
    void notAPdf();
    void concurrentRendersAgree();
    void areaMatchesThePartOfTheWholePage_data();
    void areaMatchesThePartOfTheWholePage();
    void pagesOfAnySizeKeepToTheCap_data();
    void pagesOfAnySizeKeepToTheCap();
    void areaBeyondTheCapIsNotRendered();
    void loadedPagesAreNotMixedUp();
    void scanTileMatchesTheWholePage_data();
    void scanTileMatchesTheWholePage();

private:
    const QByteArray m_a4 = TestPdf::make(595, 842);
};

void tst_PageRenderer::colourImage_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QSize>("size");
    QTest::newRow("72 dpi") << 72.0 << QSize(595, 842);
    QTest::newRow("144 dpi") << 144.0 << QSize(1190, 1684);
    QTest::newRow("thumbnail") << 9.6 << QSize(79, 112);
}

void tst_PageRenderer::colourImage()
{
    QFETCH(double, dpi);
    QFETCH(QSize, size);
    const QImage image = PageRenderer::generateImage(m_a4, dpi, false);
    QVERIFY(!image.isNull());
    QVERIFY2(qAbs(image.width() - size.width()) <= 1 && qAbs(image.height() - size.height()) <= 1,
             qPrintable(QStringLiteral("%1x%2").arg(image.width()).arg(image.height())));
    QCOMPARE(image.depth(), 24);
    QCOMPARE(image.format(), QImage::Format_RGB888);
    // White paper outside the drawing, black inside the bar.
    QCOMPARE(image.pixel(image.width() - 2, image.height() - 2), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(image.width() / 8, image.height() / 16), qRgb(0, 0, 0));
}

void tst_PageRenderer::monochromeImage()
{
    const QImage image = PageRenderer::generateImage(m_a4, 72, true);
    QCOMPARE(image.size(), QSize(595, 842));
    QCOMPARE(image.depth(), 1);
    QCOMPARE(image.colorTable(), QList<QRgb>({qRgb(0, 0, 0), qRgb(255, 255, 255)}));
    QCOMPARE(image.pixelIndex(image.width() / 8, image.height() / 16), 0);
    QCOMPARE(image.pixelIndex(image.width() - 2, image.height() - 2), 1);
}

void tst_PageRenderer::rotatedPage_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QSizeF>("size");
    QTest::newRow("none") << 0 << QSizeF(595, 842);
    QTest::newRow("90") << 90 << QSizeF(842, 595);
    QTest::newRow("180") << 180 << QSizeF(595, 842);
    QTest::newRow("270") << 270 << QSizeF(842, 595);
}

void tst_PageRenderer::rotatedPage()
{
    QFETCH(int, rotation);
    QFETCH(QSizeF, size);
    const QByteArray pdf = TestPdf::rotated(m_a4, rotation);
    QCOMPARE(PageRenderer::pageSize(pdf), size);
    // The image shows the page turned by its own rotation, nothing more.
    QCOMPARE(QSizeF(PageRenderer::generateImage(pdf, 72, false).size()), size);
}

void tst_PageRenderer::notAPdf_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("this is not a pdf at all");
    QTest::newRow("header only") << QByteArray("%PDF-1.4\n");
    QTest::newRow("truncated") << m_a4.left(m_a4.size() / 3);
}

void tst_PageRenderer::notAPdf()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(PageRenderer::generateImage(bytes, 72, false).isNull());
    QVERIFY(PageRenderer::generateImage(bytes, 72, true).isNull());
    QCOMPARE(PageRenderer::pageSize(bytes), QSizeF(-1, -1));
}

void tst_PageRenderer::concurrentRendersAgree()
{
    // Each render has its own rasterizer document, so parallel renders of
    // the same bytes must give the same pixels as a lone one.
    const QImage expected = PageRenderer::generateImage(m_a4, 50, false);
    QList<QFuture<QImage>> futures;
    for (int i = 0; i < 10; ++i)
        futures.append(QtConcurrent::run(&PageRenderer::generateImage, m_a4, 50.0, false));
    for (QFuture<QImage> &future : futures)
        QCOMPARE(future.result(), expected);
}

void tst_PageRenderer::areaMatchesThePartOfTheWholePage_data()
{
    QTest::addColumn<bool>("inverted");
    QTest::newRow("plain") << false;
    QTest::newRow("inverted") << true;
}

// A tile of the page view is the same pixels as that part of the whole
// page, already in the screen's format and inverted on the worker.
void tst_PageRenderer::areaMatchesThePartOfTheWholePage()
{
    QFETCH(bool, inverted);
    const QImage whole = PageRenderer::renderArea(m_a4, 144, QRect(), inverted);
    QCOMPARE(whole.format(), QImage::Format_RGB32);
    QVERIFY(qAbs(whole.width() - 1190) <= 1);
    const QRect area(60, 90, 256, 256);
    const QImage tile = PageRenderer::renderArea(m_a4, 144, area, inverted);
    QCOMPARE(tile.size(), area.size());
    QCOMPARE(tile.format(), QImage::Format_RGB32);
    QCOMPARE(tile, whole.copy(area));
    QCOMPARE(QColor(whole.pixel(whole.width() - 2, whole.height() - 2)), QColor(inverted ? Qt::black : Qt::white));
    QVERIFY(PageRenderer::renderArea(QByteArray(), 144, area, inverted).isNull());
}

// A page's own size decides, whatever it is: beyond 200 inches it is still
// read; a whole page larger than the cap comes out at the resolution the cap
// allows, in its own proportions.
void tst_PageRenderer::pagesOfAnySizeKeepToTheCap_data()
{
    QTest::addColumn<QSizeF>("points");
    QTest::addColumn<double>("dpi");
    QTest::newRow("15,000 pt at 100 %") << QSizeF(15000, 15000) << 96.0;
    QTest::newRow("absurd size") << QSizeF(3e6, 2e6) << 96.0;
    QTest::newRow("strip for a printer") << QSizeF(2, 14400) << 93600.0;
}

void tst_PageRenderer::pagesOfAnySizeKeepToTheCap()
{
    QFETCH(QSizeF, points);
    QFETCH(double, dpi);
    const QByteArray pdf = TestPdf::withMediaBox(TestPdf::make(200, 200), points.width(), points.height());
    QCOMPARE(PageRenderer::pageSize(pdf), points);
    for (const QImage &image : {PageRenderer::generateImage(pdf, dpi, false), PageRenderer::generateImage(pdf, dpi, true),
                                PageRenderer::renderArea(pdf, dpi, QRect(), false)}) {
        QVERIFY(!image.isNull());
        QVERIFY2(RenderCap::allows(image.size()), qPrintable(QStringLiteral("%1x%2").arg(image.width()).arg(image.height())));
        const double aspect = points.width() / points.height();
        QVERIFY(qAbs(image.width() - image.height() * aspect) <= 2 + image.height() * aspect / 100);
    }
}

void tst_PageRenderer::areaBeyondTheCapIsNotRendered()
{
    const QByteArray pdf = TestPdf::withMediaBox(m_a4, 15000, 15000);
    QVERIFY(PageRenderer::renderArea(pdf, 96, QRect(0, 0, 5000, 5000), false).isNull());
    const QImage tile = PageRenderer::renderArea(pdf, 96, QRect(0, 0, 512, 512), false);
    QCOMPARE(tile.size(), QSize(512, 512));
}

// Loaded pages are kept; whatever order pages come in, on one thread or on
// several at once, and whether or not their bytes are the very buffer that
// was loaded, each render shows its own page.
void tst_PageRenderer::loadedPagesAreNotMixedUp()
{
    const QList<QByteArray> pages{m_a4, TestPdf::make(842, 595), TestPdf::make(300, 400, 2),
                                  TestPdf::rotated(m_a4, 90)};
    QList<QImage> expected;
    for (const QByteArray &page : pages)
        expected << QtConcurrent::run(&PageRenderer::generateImage, page, 20.0, false).result();
    QThreadPool one;
    one.setMaxThreadCount(1);
    for (int pass = 0; pass < 3; ++pass) {
        for (int i : {0, 1, 0, 2, 3, 1, 3, 0}) {
            // A copy of its own on every other use: the same bytes elsewhere.
            const QByteArray bytes = pass == 1 ? QByteArray(pages.at(i).constData(), pages.at(i).size()) : pages.at(i);
            QCOMPARE(QtConcurrent::run(&one, &PageRenderer::generateImage, bytes, 20.0, false).result(),
                     expected.at(i));
            QCOMPARE(QtConcurrent::run(&one, &PageRenderer::pageSize, bytes).result(),
                     PageRenderer::pageSize(pages.at(i)));
        }
    }
    // Many renders at once, several of one page: no loaded page serves two.
    QList<QFuture<QImage>> running;
    QList<int> asked;
    for (int round = 0; round < 6; ++round) {
        for (int i : {0, 0, 1, 2, 3, 3}) {
            running << QtConcurrent::run(&PageRenderer::generateImage, pages.at(i), 20.0, false);
            asked << i;
        }
    }
    for (int k = 0; k < running.size(); ++k)
        QCOMPARE(running[k].result(), expected.at(asked.at(k)));
    // A page that does not load leaves the loaded ones alone.
    QVERIFY(QtConcurrent::run(&one, &PageRenderer::generateImage, QByteArray("%PDF-1.4 broken"), 20.0, false)
                .result()
                .isNull());
    QCOMPARE(QtConcurrent::run(&one, &PageRenderer::generateImage, pages.at(0), 20.0, false).result(),
             expected.at(0));
}

void tst_PageRenderer::scanTileMatchesTheWholePage_data()
{
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<bool>("ink");
    // A 150-dpi scan: below and at its own resolution (a whole page is never
    // rendered beyond it, so above it a tile has no whole page to match), a
    // tile at the edge of the page (paper only) as well as inside.
    QTest::newRow("72 dpi") << 72.0 << QRect(100, 200, 256, 256) << true;
    QTest::newRow("100 dpi") << 100.0 << QRect(300, 512, 512, 512) << true;
    QTest::newRow("150 dpi") << 150.0 << QRect(512, 768, 512, 512) << true;
    QTest::newRow("150 dpi, corner") << 150.0 << QRect(1240 - 100, 1754 - 150, 512, 512) << false;
}

// The page view draws a scan in tiles at high zoom and whole below: both
// must show the same picture, or the seams show.
void tst_PageRenderer::scanTileMatchesTheWholePage()
{
    QFETCH(double, dpi);
    QFETCH(QRect, area);
    QFETCH(bool, ink);
    const QByteArray scan = scannedPage(1240, 1754);
    const QImage whole = PageRenderer::renderArea(scan, dpi, QRect(), false);
    QVERIFY(!whole.isNull());
    const QRect inside = area.intersected(whole.rect());
    QVERIFY(!inside.isEmpty());
    const QImage tile = PageRenderer::renderArea(scan, dpi, inside, false);
    QCOMPARE(tile.size(), inside.size());
    QCOMPARE(tile.format(), QImage::Format_RGB32);
    const double difference = TestScan::meanDifference(tile, whole.copy(inside));
    QVERIFY2(difference <= 2, qPrintable(QString::number(difference)));
    // The tile is the page's own picture: bars where it has them, and the
    // scan's grey paper, not the white of an empty page.
    bool dark = false;
    bool light = false;
    for (int y = 0; y < tile.height(); y += 4)
        for (int x = 0; x < tile.width(); x += 4) {
            dark = dark || qGray(tile.pixel(x, y)) < 80;
            light = light || (qGray(tile.pixel(x, y)) > 200 && qGray(tile.pixel(x, y)) < 245);
        }
    QCOMPARE(dark, ink);
    QVERIFY(light);
    // The page as a print or a thumbnail takes it is the same picture.
    const QImage small = PageRenderer::generateImage(scan, dpi, false);
    QVERIFY(TestScan::meanDifference(small, whole) <= 2);
}

QTEST_MAIN(tst_PageRenderer)
#include "tst_pagerenderer.moc"
