// Crafted pages of a few KB that a hostile server could send: each is read
// and rendered off the GUI thread, within a time and memory bound, and
// comes out as a picture of the page or as nothing (the view's notice).
#include "document/pageanalysis.h"
#include "document/pagerenderer.h"
#include "document/rendercontrol.h"

#include "hostilepage.h"

#include <QtConcurrent>
#include <QtTest>

#include <memory>

namespace {

// A field of the process's status in MB: "VmHWM:" the peak resident
// memory since resetPeakMemory(), "VmRSS:" the resident memory now.
double statusMegabytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool MemoryMeasured = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool MemoryMeasured = false;
#else
constexpr bool MemoryMeasured = true;
#endif
#else
constexpr bool MemoryMeasured = true;
#endif

// What one crafted page may cost at most: far below what each cost before
// it was bounded (a GB and more, or minutes), far above what it costs now.
constexpr double MemoryBoundMb = 200;
constexpr int TimeBoundMs = 20000;
// The render budget a view gives a page before it stops it.
constexpr int DeadlineMs = 3000;

} // namespace

class tst_HostilePages : public QObject
{
    Q_OBJECT

private slots:
    void crafted_data();
    void crafted();
};

void tst_HostilePages::crafted_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::newRow("content inflating to 256 MB (Flate twice)") << HostilePage::flateBomb(256);
    QTest::newRow("two million operators") << HostilePage::manyOperators(2);
    QTest::newRow("baseline JPEG claiming 65500 x 65500")
        << HostilePage::jpegPage(HostilePage::lyingJpeg(65500, 65500, false), 65500, 65500);
    QTest::newRow("progressive JPEG claiming 20000 x 20000")
        << HostilePage::jpegPage(HostilePage::lyingJpeg(20000, 20000, true), 20000, 20000);
    QTest::newRow("progressive JPEG of 2000 scans") << HostilePage::jpegPage(HostilePage::manyScans(2000), 64, 64);
    QTest::newRow("CCITT 100 x 100000000")
        << HostilePage::ccittPage(100, 100'000'000, HostilePage::groupFour(100, 400).left(600));
    QTest::newRow("CCITT 100000000 x 100")
        << HostilePage::ccittPage(100'000'000, 100, HostilePage::groupFour(400, 100).left(600));
    QByteArray noise(700, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    QTest::newRow("CCITT 2000 x 3000 of noise") << HostilePage::ccittPage(2000, 3000, noise);
    const QByteArray groupFour = HostilePage::groupFour(1654, 2339);
    QTest::newRow("group 4 data ending halfway down")
        << HostilePage::ccittPage(1654, 2339, groupFour.left(groupFour.size() / 2));
}

void tst_HostilePages::crafted()
{
    QFETCH(QByteArray, pdf);
    QVERIFY(!pdf.isEmpty());
    QVERIFY2(pdf.size() < 64 * 1024, qPrintable(QString::number(pdf.size())));
    const double before = statusMegabytes("VmRSS:");
    resetPeakMemory();
    QElapsedTimer timer;
    timer.start();

    // Read as a page that arrives is read: on the analysis pool, the GUI
    // thread's event loop running all the while.
    QFuture<PageAnalysis> analysis = PageAnalysis::start(pdf);
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
    tick.start(5);
    QTRY_VERIFY_WITH_TIMEOUT(analysis.isFinished(), TimeBoundMs);
    QVERIFY(ticks > 0 || timer.elapsed() < 10);

    // Rendered as the page view, a thumbnail and a print render it, each
    // with the view's budget.
    struct Render {
        double dpi;
        bool print;
    };
    for (const Render &render : {Render{96, false}, Render{9.6, false}, Render{300, true}}) {
        auto control = std::make_shared<RenderControl>();
        control->setDeadline(QDeadlineTimer(DeadlineMs));
        QFuture<QImage> future = render.print
            ? QtConcurrent::run(&PageRenderer::generateImageControlled, pdf, render.dpi, true, control)
            : QtConcurrent::run(&PageRenderer::renderAreaControlled, pdf, render.dpi, QRect(), false, control);
        QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), TimeBoundMs);
        const QImage image = future.result();
        // A picture of the whole page, or nothing: the view says it cannot
        // show the page.
        if (!image.isNull()) {
            const double native = analysis.result().nativeDpi;
            const double expected = 842 * (native > 0 ? std::min(render.dpi, native) : render.dpi) / 72;
            QVERIFY2(std::abs(image.height() - expected) <= 1,
                     qPrintable(QStringLiteral("%1 rows at %2 dpi").arg(image.height()).arg(render.dpi)));
        }
    }
    QVERIFY2(timer.elapsed() < 4 * TimeBoundMs, qPrintable(QString::number(timer.elapsed())));
    if (MemoryMeasured) {
        const double added = statusMegabytes("VmHWM:") - before;
        QVERIFY2(added < MemoryBoundMb, qPrintable(QStringLiteral("%1 MB").arg(added)));
    }
    qInfo("%s: %lld ms, %.0f MB peak over start", QTest::currentDataTag(), qint64(timer.elapsed()),
          statusMegabytes("VmHWM:") - before);
}

QTEST_MAIN(tst_HostilePages)
#include "tst_hostilepages.moc"
