// The box filter's arithmetic against the rasterizer's: an image of grey
// samples drawn over a page of a given size in pixels comes out of both
// pixel for pixel alike, shrunk, enlarged or kept, and from a decode
// shrunk by a power of two as the mean of the same samples.
#include "document/boxfilter.h"

#include "hostilepage.h"

#include <poppler-qt6.h>

#include <QtTest>

#include <memory>

namespace {

// w x h grey samples that differ from their neighbours, so that every
// wrong weight shows.
QByteArray samples(int w, int h)
{
    QByteArray bytes(qsizetype(w) * h, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bytes[qsizetype(y) * w + x] = char((x * 37 + y * 101 + (x * y) % 17) % 256);
    return bytes;
}

// A page of pixels points whose content draws the samples over all of it,
// uncompressed.
QByteArray pagePdf(const QByteArray &grey, QSize image, QSize page)
{
    const QByteArray content = QStringLiteral("q %1 0 0 %2 0 0 cm /Im0 Do Q").arg(page.width()).arg(page.height()).toLatin1();
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>"
            << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
            << QStringLiteral("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %1 %2] /Contents 4 0 R "
                              "/Resources << /XObject << /Im0 5 0 R >> >> >>")
                   .arg(page.width())
                   .arg(page.height())
                   .toLatin1()
            << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream"
            << QStringLiteral("<< /Type /XObject /Subtype /Image /Width %1 /Height %2 /BitsPerComponent 8 "
                              "/ColorSpace /DeviceGray /Length %3 >>\nstream\n")
                       .arg(image.width())
                       .arg(image.height())
                       .arg(grey.size())
                       .toLatin1()
                + grey + "\nendstream";
    return HostilePage::pdf(objects);
}

} // namespace

class tst_BoxFilter : public QObject
{
    Q_OBJECT

private slots:
    void likeTheRasterizer_data();
    void likeTheRasterizer();
    void shrunkDecodeWeighsItsSamples();
};

void tst_BoxFilter::likeTheRasterizer_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("page");
    // Shrunk along both axes, where the rasterizer takes means (it
    // interpolates where it enlarges).
    QTest::newRow("by a whole number") << QSize(120, 90) << QSize(40, 30);
    QTest::newRow("by an uneven step") << QSize(97, 131) << QSize(31, 45);
    QTest::newRow("by a hair") << QSize(103, 79) << QSize(100, 76);
    QTest::newRow("more across than down") << QSize(300, 40) << QSize(71, 20);
    QTest::newRow("a scan to a thumbnail") << QSize(1654, 2339) << QSize(80, 113);
}

void tst_BoxFilter::likeTheRasterizer()
{
    QFETCH(QSize, image);
    QFETCH(QSize, page);
    const QByteArray grey = samples(image.width(), image.height());
    const QByteArray pdf = pagePdf(grey, image, page);
    std::unique_ptr<Poppler::Document> document(Poppler::Document::loadFromData(pdf));
    QVERIFY(document);
    const std::unique_ptr<Poppler::Page> popplerPage(document->page(0));
    const QImage drawn = popplerPage->renderToImage(72, 72).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(drawn.size(), page);

    // The rasterizer scales the image to the pixels from the one its left
    // (top) edge falls in to the one its right (bottom) edge falls in: one
    // more than the page has, its edges on whole pixels. The image's first
    // row is the page's top one.
    const BoxFilter columns(image.width(), page.width() + 1, 0, page.width() - 1, 1);
    const BoxFilter rows(image.height(), page.height() + 1, 0, page.height() - 1, 1);
    std::vector<quint32> scaled;
    QVERIFY(BoxFilter::scale(
        columns, rows, 1, 0, image.width(),
        [&](int y) { return reinterpret_cast<const uchar *>(grey.constData()) + qsizetype(y) * image.width(); },
        [] { return false; }, &scaled));
    int worst = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            worst = std::max(worst, std::abs(qGray(drawn.pixel(x, y)) - qGray(scaled[size_t(y * page.width() + x)])));
    QCOMPARE(worst, 0);
}

void tst_BoxFilter::shrunkDecodeWeighsItsSamples()
{
    // Ten image pixels to three scaled ones (spans 0-3, 3-6, 6-10), read
    // from a decode shrunk by two: samples 0-4, each two image pixels.
    const BoxFilter filter(10, 3, 0, 2, 2);
    QCOMPARE(filter.count(), 3);
    const auto weights = [&](int index) {
        QList<QPair<int, int>> list;
        for (const BoxFilter::Weight *w = filter.begin(index); w != filter.end(index); ++w)
            list.append({w->sample, w->weight});
        return list;
    };
    QCOMPARE(weights(0), (QList<QPair<int, int>>{{0, 2}, {1, 1}}));
    QCOMPARE(weights(1), (QList<QPair<int, int>>{{1, 1}, {2, 2}}));
    QCOMPARE(weights(2), (QList<QPair<int, int>>{{3, 2}, {4, 2}}));
    QCOMPARE(filter.total(0), quint64(3));
    QCOMPARE(filter.total(2), quint64(4));
    QCOMPARE(filter.firstSample(), 0);
    QCOMPARE(filter.lastSample(), 4);
}

QTEST_MAIN(tst_BoxFilter)
#include "tst_boxfilter.moc"
