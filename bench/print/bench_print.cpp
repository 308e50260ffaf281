// Printing speed and memory: a 200-page job of the sample book fetched from
// the document server on loopback, to Qt's PDF printer output and to a hot
// folder, with the process's peak resident size for each; and the
// hot-folder merge against qpdf's command line on the same page files; the
// hot folder's peak memory over a 300-page job of large scanned pages (made
// by vellumo-samplegen --scan-book), which must not grow with the job; the
// longest the event loop stalls while a 200-page job goes to the system
// printer's spool, and what an aborted job sends to the printer (the CUPS
// queue named by VELLUMO_PRINT_QUEUE, "PDF" by default; Qt's PDF output when
// there is no such queue); and the system printer's peak memory over 40
// scanned pages at 600 dpi, with what the process still holds 10 s after
// that job. The program's own log lines (the access records a benchmark
// leaves undelivered, say) stay out of the figures.
//
//     build/bin/bench_print [runs]

#include "scannedbook.h"
#include "docserverprocess.h"

#include "config/serverconfiguration.h"
#include "connection/connection.h"
#include "document/document.h"
#include "print/hotfolderprintperformer.h"
#include "print/pdfmerger.h"
#include "print/printtask.h"
#include "print/standardprintperformer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cups/cups.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

constexpr int BookPages = 40;
constexpr int JobPages = 200;

long statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Starts the peak over from what the process holds now (Linux 4.0 on).
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

QSharedPointer<Document> openBook(quint16 port)
{
    QUrl address = loopbackUrl(port);
    address.setUserName(QStringLiteral("reader@main"));
    address.setPassword(QStringLiteral("reader"));
    QSharedPointer<Connection> connection(new Connection(ServerConfiguration(address)), &QObject::deleteLater);
    QUrl url = loopbackUrl(port);
    url.setPath(QStringLiteral("/book.pdf"));
    QSharedPointer<Document> book(new Document(connection, url), &QObject::deleteLater);
    QSignalSpy opened(book.data(), &Document::opened);
    book->open();
    if (!opened.wait(20000))
        return {};
    return book;
}

struct JobFigures {
    double pagesPerSecond = 0;
    double fetchedPerSecond = 0; // the first 40 pages, fetched from the server
    double heldPerSecond = 0;    // the other 160, already held by the document
    long peakKb = 0;
    long rssAfterBookKb = 0; // once every page of the book went through once
    long rssAtEndKb = 0;
};

// The book's pages over and over, as many as a job prints.
QList<int> jobPages()
{
    QList<int> pages;
    for (int i = 0; i < JobPages; ++i)
        pages << (i % BookPages) + 1;
    return pages;
}

// The book's pages five times over; each mode gets a fresh document, so
// every run fetches its pages from the server.
JobFigures runJob(quint16 port, AbstractPrintPerformer *performer)
{
    JobFigures figures;
    const QSharedPointer<Document> book = openBook(port);
    if (!book)
        return figures;
    const QList<int> pages = jobPages();
    resetPeak();
    QPointer<PrintTask> task = new PrintTask(book, pages, performer);
    performer->setParent(task);
    QElapsedTimer clock;
    qint64 bookDone = 0;
    QObject::connect(task.data(), &PrintTask::progress, [&](int done) {
        if (done == BookPages) {
            figures.rssAfterBookKb = statusKilobytes("VmRSS:");
            bookDone = clock.nsecsElapsed();
        }
    });
    QObject::connect(task.data(), &PrintTask::finished, [&figures] { figures.rssAtEndKb = statusKilobytes("VmRSS:"); });
    clock.start();
    task->start();
    if (!QTest::qWaitFor([&] { return task.isNull(); }, 600000))
        std::fprintf(stderr, "the print job did not end within ten minutes\n");
    const qint64 all = clock.nsecsElapsed();
    figures.pagesPerSecond = JobPages / (all / 1e9);
    figures.fetchedPerSecond = BookPages / (bookDone / 1e9);
    figures.heldPerSecond = (JobPages - BookPages) / ((all - bookDone) / 1e9);
    figures.peakKb = statusKilobytes("VmHWM:");
    return figures;
}

void printJob(const char *label, const JobFigures &f)
{
    std::printf("%-24s %7.1f pages/s (fetched %6.1f, held %6.1f)   peak %6.1f MB   resident after 40 pages "
                "%6.1f MB, after 200 %6.1f MB\n",
                label, f.pagesPerSecond, f.fetchedPerSecond, f.heldPerSecond, f.peakKb / 1024.0,
                f.rssAfterBookKb / 1024.0, f.rssAtEndKb / 1024.0);
    std::fflush(stdout);
}

// The system printer the job goes to: the scheduler's queue when there is
// one, else Qt's PDF output into dir.
QSharedPointer<QPrinter> systemPrinter(const QString &queue, const QDir &dir)
{
    QSharedPointer<QPrinter> printer(new QPrinter(QPrinter::HighResolution));
    if (QPrinterInfo::availablePrinterNames().contains(queue)) {
        printer->setPrinterName(queue);
        printer->setOutputFormat(QPrinter::NativeFormat);
    } else {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(dir.filePath(QStringLiteral("system.pdf")));
    }
    printer->setPageSize(QPageSize(QPageSize::A4));
    return printer;
}

// The newest job the scheduler knows on the queue; 0 when none (or no
// scheduler).
int lastCupsJob(const QString &queue)
{
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs(&jobs, queue.toLocal8Bit().constData(), 0, CUPS_WHICHJOBS_ALL);
    int last = 0;
    for (int i = 0; i < count; ++i)
        last = std::max(last, jobs[i].id);
    cupsFreeJobs(count, jobs);
    return last;
}

// The longest gap between two turns of the event loop while the whole job
// runs, from the start of the task to its end: what a reader scrolling
// meanwhile would feel.
double longestStallMs(quint16 port, const QSharedPointer<QPrinter> &printer)
{
    const QSharedPointer<Document> book = openBook(port);
    if (!book)
        return -1;
    const QList<int> pages = jobPages();
    auto *performer = new StandardPrintPerformer(printer);
    performer->setFileOutputAllowed(true);
    QPointer<PrintTask> task = new PrintTask(book, pages, performer);
    performer->setParent(task);
    QElapsedTimer gap;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.nsecsElapsed());
        gap.restart();
    });
    gap.start();
    tick.start();
    task->start();
    if (!QTest::qWaitFor([&] { return task.isNull(); }, 600000))
        std::fprintf(stderr, "the print job did not end within ten minutes\n");
    longest = std::max(longest, gap.nsecsElapsed());
    return longest / 1e6;
}

// A 200-page job aborted in the queue panel once 30 pages went to the
// performer: the pages the scheduler received (all printed ones when a job
// reached it, none otherwise), asked straight after the abort and again a
// second later.
int abortedPagesSent(quint16 port, const QSharedPointer<QPrinter> &printer, const QString &queue)
{
    const QSharedPointer<Document> book = openBook(port);
    if (!book)
        return -1;
    const QList<int> pages = jobPages();
    const int before = lastCupsJob(queue);
    auto *performer = new StandardPrintPerformer(printer);
    performer->setFileOutputAllowed(true);
    QPointer<PrintTask> task = new PrintTask(book, pages, performer);
    performer->setParent(task);
    int passed = 0;
    QObject::connect(task.data(), &PrintTask::progress, [&](int done) {
        passed = done;
        if (done == 30)
            task->deleteLater();
    });
    task->start();
    if (!QTest::qWaitFor([&] { return task.isNull(); }, 600000))
        std::fprintf(stderr, "the print job did not end within ten minutes\n");
    QTest::qWait(1000);
    const bool sentToQueue = lastCupsJob(queue) > before;
    const bool sentToFile = printer->outputFormat() == QPrinter::PdfFormat && QFile::exists(printer->outputFileName());
    return sentToQueue || sentToFile ? passed : 0;
}

// Ten scans of a few hundred kilobytes each, as one-page PDF files the way
// the server sends pages, in folder/scan-pages; their number (0 when they
// could not be made) and their mean size in KB.
int makeScannedPages(const QString &folder, double *meanKb, int dpi = 0)
{
    QDir().mkpath(folder);
    const QString book = folder + QStringLiteral("/scans.pdf");
    if (!generateScannedBook(book, 10,
                             dpi > 0 ? QStringList{QStringLiteral("--dpi"), QString::number(dpi)} : QStringList{}))
        return 0;
    QDir pagesFolder(folder + QStringLiteral("/scan-pages"));
    pagesFolder.mkpath(QStringLiteral("."));
    QProcess split;
    split.start(QStringLiteral("qpdf"),
                {QStringLiteral("--split-pages"), book, pagesFolder.filePath(QStringLiteral("page-%d.pdf"))});
    if (!split.waitForFinished(600000) || split.exitCode() > 3)
        return 0;
    const QFileInfoList files = pagesFolder.entryInfoList({QStringLiteral("page-*.pdf")}, QDir::Files);
    qint64 bytes = 0;
    for (const QFileInfo &file : files)
        bytes += file.size();
    *meanKb = files.isEmpty() ? 0 : bytes / 1024.0 / files.size();
    return int(files.size());
}

QList<QByteArray> readPages(const QString &folder)
{
    QDir pagesFolder(folder);
    QList<QByteArray> pages;
    for (const QString &name : pagesFolder.entryList({QStringLiteral("page-*.pdf")}, QDir::Files, QDir::Name)) {
        QFile file(pagesFolder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            pages << file.readAll();
    }
    return pages;
}

// One hot-folder job of count pages taken in turn from pages, straight into
// the performer as a task would hand them on; the peak resident size over
// the start in MB, or -1 when the job failed.
double hotFolderPeakMb(const QString &folder, const QList<QByteArray> &pages, int count)
{
    QDir hot(folder + QStringLiteral("/scan-hot"));
    hot.mkpath(QStringLiteral("."));
    HotFolderPrintPerformer performer(hot);
    QSignalSpy failed(&performer, qOverload<>(&AbstractPrintPerformer::error));
    QSignalSpy delivered(&performer, &AbstractPrintPerformer::delivered);
    const long startKb = statusKilobytes("VmRSS:");
    resetPeak();
    performer.begin(QStringLiteral("scans.pdf"), QStringLiteral("Scans"));
    for (int i = 0; i < count && failed.isEmpty(); ++i) {
        QSignalSpy printed(&performer, &AbstractPrintPerformer::printed);
        performer.print(i + 1, pages.at(i % pages.size()));
        if (!QTest::qWaitFor([&] { return !printed.isEmpty() || !failed.isEmpty(); }, 60000))
            return -1;
    }
    if (failed.isEmpty())
        performer.end();
    if (!QTest::qWaitFor([&] { return !delivered.isEmpty() || !failed.isEmpty(); }, 600000))
        return -1;
    const long peakKb = statusKilobytes("VmHWM:");
    for (const QString &name : hot.entryList(QDir::Files))
        hot.remove(name);
    return delivered.isEmpty() ? -1 : (peakKb - startKb) / 1024.0;
}

// One system-printer job of count pages taken in turn from pages, into Qt's
// PDF output in folder, straight into the performer as a task would hand
// them on: the process's peak resident size in MB, and what it holds 10 s
// after the job over what it held before it, in MB; {-1, -1} on failure.
std::pair<double, double> standardPrinterMemoryMb(const QString &folder, const QList<QByteArray> &pages, int count)
{
    QSharedPointer<QPrinter> printer(new QPrinter(QPrinter::HighResolution));
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QDir(folder).filePath(QStringLiteral("scans-printed.pdf")));
    printer->setPageSize(QPageSize(QPageSize::A4));
    const long startKb = statusKilobytes("VmRSS:");
    {
        StandardPrintPerformer performer(printer);
        performer.setFileOutputAllowed(true);
        QSignalSpy failed(&performer, qOverload<>(&AbstractPrintPerformer::error));
        QSignalSpy delivered(&performer, &AbstractPrintPerformer::delivered);
        performer.begin(QStringLiteral("scans.pdf"), QStringLiteral("Scans"));
        for (int i = 0; i < count && failed.isEmpty(); ++i) {
            QSignalSpy printed(&performer, &AbstractPrintPerformer::printed);
            performer.print(i + 1, pages.at(i % pages.size()));
            if (!QTest::qWaitFor([&] { return !printed.isEmpty() || !failed.isEmpty(); }, 120000))
                return {-1, -1};
        }
        if (failed.isEmpty())
            performer.end();
        if (!QTest::qWaitFor([&] { return !delivered.isEmpty() || !failed.isEmpty(); }, 600000)
            || delivered.isEmpty())
            return {-1, -1};
    }
    const long peakKb = statusKilobytes("VmHWM:");
    QTest::qWait(10000);
    const long afterKb = statusKilobytes("VmRSS:");
    return {peakKb / 1024.0, (afterKb - startKb) / 1024.0};
}

// Log lines go nowhere: the figures are the output.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet);
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--standard-scans") == 0) {
        const QList<QByteArray> pages = readPages(QString::fromLocal8Bit(argv[2]));
        QTemporaryDir jobDir;
        const auto [peak, after] =
            pages.isEmpty() ? std::make_pair(-1.0, -1.0) : standardPrinterMemoryMb(jobDir.path(), pages, 40);
        std::printf("%.1f %.1f\n", peak, after);
        return 0;
    }
    if (argc == 3 && qstrcmp(argv[1], "--hot-folder-scans") == 0) {
        const QList<QByteArray> pages = readPages(QString::fromLocal8Bit(argv[2]));
        QTemporaryDir jobDir;
        std::printf("%.1f\n", pages.isEmpty() ? -1.0 : hotFolderPeakMb(jobDir.path(), pages, 300));
        return 0;
    }
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    QTemporaryDir dir;
    QProcess server;
    const quint16 port = startDocServer(server, writeDemoConfig(dir.path()));
    if (!port) {
        std::fprintf(stderr, "the document server did not start\n");
        return 1;
    }

    std::printf("200-page job of the sample book (40 pages, five times over), fetched on loopback\n");
    {
        QSharedPointer<QPrinter> printer(new QPrinter(QPrinter::HighResolution));
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(dir.filePath(QStringLiteral("job.pdf")));
        printer->setPageSize(QPageSize(QPageSize::A4));
        auto *performer = new StandardPrintPerformer(printer);
        performer->setFileOutputAllowed(true);
        printJob("PDF printer (QPrinter)", runJob(port, performer));
    }
    {
        const QString queue = qEnvironmentVariableIsEmpty("VELLUMO_PRINT_QUEUE")
                                  ? QStringLiteral("PDF")
                                  : qEnvironmentVariable("VELLUMO_PRINT_QUEUE");
        const QSharedPointer<QPrinter> printer = systemPrinter(queue, QDir(dir.path()));
        const QString target = printer->outputFormat() == QPrinter::NativeFormat
                                   ? QStringLiteral("CUPS queue %1").arg(queue)
                                   : QStringLiteral("Qt's PDF output (no queue %1)").arg(queue);
        std::printf("longest event-loop stall while printing    %8.1f ms   (200 pages to %s)\n",
                    longestStallMs(port, printer), qPrintable(target));
        std::printf("aborted job: pages sent to the printer     %8d      (200-page job aborted after 30 pages)\n",
                    abortedPagesSent(port, printer, queue));
        std::fflush(stdout);
    }
    {
        QDir hot(dir.filePath(QStringLiteral("hot")));
        hot.mkpath(QStringLiteral("."));
        printJob("hot folder", runJob(port, new HotFolderPrintPerformer(hot)));
    }

    // The merge alone, on the page files of one 200-page job.
    const QSharedPointer<Document> book = openBook(port);
    QStringList files;
    for (int page = 1; page <= BookPages && book; ++page) {
        book->sendPageRequest(quint32(page));
        if (!QTest::qWaitFor([&] { return book->hasPage(quint32(page)); }, 20000)) {
            std::fprintf(stderr, "page %d did not arrive\n", page);
            return 1;
        }
        QFile file(dir.filePath(QStringLiteral("page%1.pdf").arg(page)));
        file.open(QIODevice::WriteOnly);
        file.write(book->page(quint32(page)));
        files << file.fileName();
    }
    QStringList job;
    for (int i = 0; i < JobPages; ++i)
        job << files.value(i % BookPages);

    QList<double> ours, theirs;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        {
            PdfMerger merger;
            for (const QString &name : job) {
                QFile file(name);
                file.open(QIODevice::ReadOnly);
                merger.append(file.readAll());
            }
            merger.write(dir.filePath(QStringLiteral("merged.pdf")));
        }
        ours << clock.nsecsElapsed() / 1e6;

        clock.restart();
        QProcess qpdf;
        qpdf.start(QStringLiteral("qpdf"), QStringList{QStringLiteral("--empty"), QStringLiteral("--pages")} + job
                                               + QStringList{QStringLiteral("--"), dir.filePath(QStringLiteral("qpdf.pdf"))});
        if (!qpdf.waitForFinished(600000) || qpdf.exitCode() > 3) {
            std::fprintf(stderr, "qpdf failed: %s\n", qpdf.readAllStandardError().constData());
            return 1;
        }
        theirs << clock.nsecsElapsed() / 1e6;
    }
    const double mergeMs = median(ours), qpdfMs = median(theirs);
    std::printf("merge 200 page files        ours %8.1f ms   qpdf --empty --pages %8.1f ms   ratio %.2f (median of %d)\n",
                mergeMs, qpdfMs, mergeMs / qpdfMs, runs);

    // Each run in a process of its own: memory the jobs above freed but the
    // allocator kept would hide what this one takes.
    double meanKb = 0;
    if (!makeScannedPages(dir.path(), &meanKb)) {
        std::fprintf(stderr, "the scanned pages were not made\n");
        return 1;
    }
    QList<double> peaks;
    for (int run = 0; run < runs; ++run) {
        QProcess job;
        job.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        job.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--hot-folder-scans"), dir.filePath(QStringLiteral("scan-pages"))});
        bool ok = job.waitForFinished(600000) && job.exitCode() == 0;
        const double peak = job.readAllStandardOutput().trimmed().toDouble(&ok);
        if (!ok || peak < 0) {
            std::fprintf(stderr, "the hot-folder job of scanned pages failed\n");
            return 1;
        }
        peaks << peak;
    }
    std::printf("hot folder peak memory, 300 scanned pages %8.1f MB over the start (pages of %.0f KB on average; "
                "median of %d)\n",
                median(peaks), meanKb, runs);
    std::fflush(stdout);

    // The system printer over 40 scanned pages at 600 dpi (ten pages four
    // times over), in a process of its own for the same reason.
    const QString scans600 = dir.filePath(QStringLiteral("scans600"));
    if (!makeScannedPages(scans600, &meanKb, 600)) {
        std::fprintf(stderr, "the 600 dpi scanned pages were not made\n");
        return 1;
    }
    QProcess standardJob;
    standardJob.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    standardJob.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--standard-scans"), scans600 + QStringLiteral("/scan-pages")});
    const QList<QByteArray> memory =
        standardJob.waitForFinished(900000) ? standardJob.readAllStandardOutput().trimmed().split(' ') : QList<QByteArray>{};
    std::printf("peak memory printing 40 scanned pages at 600 dpi %8.1f MB   (pages of %.0f KB on average)\n",
                memory.value(0, "-1").toDouble(), meanKb);
    std::printf("memory 10 s after that job, over the start     %8.1f MB\n", memory.value(1, "-1").toDouble());

    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
