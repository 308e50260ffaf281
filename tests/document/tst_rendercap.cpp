// The one render cap: what size a page may be kept at, how large a render of
// it may be, and how far a resolution comes down to keep a whole page under
// the cap, for pages of any size, proportion or nonsense.

#include "document/rendercap.h"

#include <QtTest>

#include <cmath>
#include <limits>

class tst_RenderCap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void saneSize_data()
    {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<QSizeF>("kept");
        QTest::newRow("A4") << QSizeF(595, 842) << QSizeF(595, 842);
        QTest::newRow("beyond 200 inches") << QSizeF(15000, 15000) << QSizeF(15000, 15000);
        QTest::newRow("largest") << QSizeF(RenderCap::MaxPageSide, 1) << QSizeF(RenderCap::MaxPageSide, 1);
        QTest::newRow("absurd") << QSizeF(RenderCap::MaxPageSide * 2, 10) << QSizeF(-1, -1);
        QTest::newRow("not a number") << QSizeF(std::numeric_limits<double>::quiet_NaN(), 10) << QSizeF(-1, -1);
        QTest::newRow("infinite") << QSizeF(10, std::numeric_limits<double>::infinity()) << QSizeF(-1, -1);
        QTest::newRow("zero") << QSizeF(0, 10) << QSizeF(-1, -1);
        QTest::newRow("unknown") << QSizeF(-1, -1) << QSizeF(-1, -1);
    }
    void saneSize()
    {
        QFETCH(QSizeF, points);
        QFETCH(QSizeF, kept);
        QCOMPARE(RenderCap::saneSize(points), kept);
    }

    // Whole pages at the resolution asked for while they fit; otherwise at
    // the highest that fits, never above the cap and not far below it.
    void boundedDpi_data()
    {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<bool>("lowered");
        QTest::newRow("A4 on screen") << QSizeF(595, 842) << 96.0 << false;
        QTest::newRow("A4 at 600 dpi") << QSizeF(595, 842) << 600.0 << true;
        QTest::newRow("15,000 pt at 100 %") << QSizeF(15000, 15000) << 96.0 << true;
        QTest::newRow("15,000 pt thumbnail") << QSizeF(15000, 15000) << 9.6 << false;
        QTest::newRow("a strip a point wide") << QSizeF(1, 14400) << 93600.0 << true;
        QTest::newRow("absurd") << QSizeF(1e12, 1e12) << 96.0 << true;
    }
    void boundedDpi()
    {
        QFETCH(QSizeF, points);
        QFETCH(double, dpi);
        QFETCH(bool, lowered);
        const double bounded = RenderCap::boundedDpi(points, dpi);
        QVERIFY(bounded > 0);
        QCOMPARE(bounded < dpi, lowered);
        const QSize pixels = RenderCap::pixelSize(points, bounded);
        QVERIFY(RenderCap::allows(pixels));
        if (lowered && points.width() * points.height() > 1)
            QVERIFY2(qint64(pixels.width()) * pixels.height() > RenderCap::MaxPixels * 9 / 10,
                     qPrintable(QStringLiteral("%1x%2").arg(pixels.width()).arg(pixels.height())));
    }

    void nonsenseHasNoResolution_data()
    {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<double>("dpi");
        QTest::newRow("unknown size") << QSizeF(-1, -1) << 96.0;
        QTest::newRow("not a number") << QSizeF(std::nan(""), 10) << 96.0;
        QTest::newRow("no resolution") << QSizeF(595, 842) << 0.0;
        QTest::newRow("infinite resolution") << QSizeF(595, 842) << std::numeric_limits<double>::infinity();
    }
    void nonsenseHasNoResolution()
    {
        QFETCH(QSizeF, points);
        QFETCH(double, dpi);
        QCOMPARE(RenderCap::boundedDpi(points, dpi), 0.0);
        QVERIFY(RenderCap::pixelSize(points, dpi).isEmpty());
    }

    void pixelSizeNeverOverflows()
    {
        const QSize pixels = RenderCap::pixelSize(QSizeF(1e300, 1e300), 1e300);
        QVERIFY(pixels.width() > 0 && pixels.height() > 0);
        QVERIFY(!RenderCap::allows(pixels));
        QVERIFY(!RenderCap::allows(QSize(RenderCap::MaxPixels, 2)));
        QVERIFY(RenderCap::allows(QSize(4000, 4000)));
        QVERIFY(!RenderCap::allows(QSize()));
    }
};

QTEST_APPLESS_MAIN(tst_RenderCap)
#include "tst_rendercap.moc"
