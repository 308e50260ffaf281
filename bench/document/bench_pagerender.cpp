// Page rendering figures: one page of the sample book rendered in process at
// 96, 150 and 300 dpi next to pdftoppm (the same poppler) on the same page,
// where the time at 300 dpi goes, and all thumbnails of the book on the pool;
// first with the allocator as it starts, then with image buffers kept warm.
//
//     build/bin/bench_pagerender [book.pdf] [page] [runs]

#include "document/pagerenderer.h"

#include <poppler-qt6.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The pages first..last of a PDF, each copy pages times, as one new PDF.
QByteArray extract(const QString &file, int first, int last, int copies = 1)
{
    QPDF source;
    source.processFile(file.toLocal8Bit().constData());
    QPDF out;
    out.emptyPDF();
    QPDFPageDocumentHelper target(out);
    const auto pages = QPDFPageDocumentHelper(source).getAllPages();
    for (int c = 0; c < copies; ++c)
        for (int p = first; p <= last; ++p)
            target.addPage(pages.at(size_t(p - 1)), false);
    QPDFWriter writer(out);
    writer.setOutputMemory();
    writer.write();
    std::unique_ptr<Buffer> buffer(writer.getBuffer());
    return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

template <typename F>
double timeMs(F f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return timer.nsecsElapsed() / 1e6;
}

// A render as the viewer does it: the whole page in the screen's format on
// the global pool, waited for.
double renderOnPool(const QByteArray &page, double dpi)
{
    return timeMs(
        [&] { QtConcurrent::run(&PageRenderer::renderArea, page, dpi, QRect(), false).waitForFinished(); });
}

double pdftoppmRun(const QString &pdf, double dpi, int pages)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    return timeMs([&] {
        process.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                                   QStringLiteral("1"), QStringLiteral("-l"), QString::number(pages), pdf});
        process.waitForFinished(-1);
    });
}

struct Figures
{
    QList<double> inProcess;
    QList<double> pdftoppm;
    double load = 0, render = 0, convert = 0;
    double thumbnails = 0;
};

Figures measure(const QByteArray &page, const QString &onePage, const QString &manyPages, int copies,
                const QList<QByteArray> &bookPages, const QList<double> &resolutions, int runs, bool withPdftoppm)
{
    Figures figures;
    for (double dpi : resolutions) {
        renderOnPool(page, dpi); // fonts and caches warm
        QList<double> times;
        for (int i = 0; i < runs; ++i)
            times.append(renderOnPool(page, dpi));
        figures.inProcess.append(median(times));

        if (withPdftoppm) {
            // Start-up drops out of the difference between many pages and one.
            QList<double> perPage;
            for (int i = 0; i < 3; ++i)
                perPage.append((pdftoppmRun(manyPages, dpi, copies) - pdftoppmRun(onePage, dpi, 1)) / (copies - 1));
            figures.pdftoppm.append(median(perPage));
        }
    }

    // Where a 300 dpi render spends its time, step by step, on a pool thread.
    QList<double> load, render, convert;
    for (int i = 0; i < runs; ++i) {
        QtConcurrent::run([&] {
            std::unique_ptr<Poppler::Document> document;
            std::unique_ptr<Poppler::Page> p;
            load.append(timeMs([&] {
                document.reset(Poppler::Document::loadFromData(page).release());
                p = document->page(0);
                document->setRenderHint(Poppler::Document::Antialiasing);
                document->setRenderHint(Poppler::Document::TextAntialiasing);
            }));
            QImage image;
            render.append(timeMs([&] { image = p->renderToImage(300, 300); }));
            convert.append(timeMs([&] { image = std::move(image).convertToFormat(QImage::Format_RGB888); }));
        }).waitForFinished();
    }
    figures.load = median(load);
    figures.render = median(render);
    figures.convert = median(convert);

    QList<double> thumbnails;
    for (int i = 0; i < 3; ++i) {
        thumbnails.append(timeMs([&] {
            QList<QFuture<QImage>> futures;
            for (const QByteArray &bytes : bookPages)
                futures.append(QtConcurrent::run(&PageRenderer::generateImage, bytes, 9.6, false));
            for (QFuture<QImage> &f : futures)
                f.waitForFinished();
        }));
    }
    figures.thumbnails = median(thumbnails);
    return figures;
}

void print(const char *title, const Figures &f, const QList<double> &resolutions, const Figures *pdftoppm)
{
    std::printf("\n%s\n", title);
    std::printf("  %-8s %14s %14s %8s\n", "dpi", "in process ms", "pdftoppm ms", "ratio");
    for (int i = 0; i < resolutions.size(); ++i) {
        const double reference = pdftoppm->pdftoppm.at(i);
        std::printf("  %-8.0f %14.2f %14.2f %8.2f\n", resolutions.at(i), f.inProcess.at(i), reference,
                    f.inProcess.at(i) / reference);
    }
    std::printf("  300 dpi steps: load %.2f ms, render %.2f ms, 24-bit conversion %.2f ms\n", f.load, f.render,
                f.convert);
    std::printf("  all thumbnails at 9.6 dpi on the pool: %.1f ms\n", f.thumbnails);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString book = args.value(1, QStringLiteral(VELLUMO_SAMPLES_DIR "/documents/book.pdf"));
    const int pageNumber = args.value(2, QStringLiteral("1")).toInt();
    const int runs = std::max(3, args.value(3, QStringLiteral("9")).toInt());
    if (!QFile::exists(book)) {
        std::fprintf(stderr, "no such file: %s\n", qPrintable(book));
        return 1;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        std::fprintf(stderr, "pdftoppm is missing (Debian package poppler-utils)\n");
        return 1;
    }
    QThreadPool::globalInstance()->setMaxThreadCount(10);

    const int copies = 11;
    QTemporaryDir dir;
    const QString onePage = dir.filePath(QStringLiteral("page.pdf"));
    const QString manyPages = dir.filePath(QStringLiteral("pages.pdf"));
    const QByteArray page = extract(book, pageNumber, pageNumber);
    {
        QFile one(onePage), many(manyPages);
        if (!one.open(QIODevice::WriteOnly) || !many.open(QIODevice::WriteOnly))
            return 1;
        one.write(page);
        many.write(extract(book, pageNumber, pageNumber, copies));
    }
    QList<QByteArray> bookPages;
    std::unique_ptr<Poppler::Document> whole(Poppler::Document::load(book));
    for (int p = 1; whole && p <= whole->numPages(); ++p)
        bookPages.append(extract(book, p, p));

    const QList<double> resolutions{96, 150, 300};
    std::printf("page %d of %s, %d runs each, median; pdftoppm per page from %d pages minus 1 page\n", pageNumber,
                qPrintable(book), runs, copies);

    const Figures before = measure(page, onePage, manyPages, copies, bookPages, resolutions, runs, true);
    print("allocator as started:", before, resolutions, &before);

    PageRenderer::keepImageBuffersWarm();
    const Figures after = measure(page, onePage, manyPages, copies, bookPages, resolutions, runs, false);
    print("image buffers kept warm (PageRenderer::keepImageBuffersWarm):", after, resolutions, &before);
    return 0;
}
