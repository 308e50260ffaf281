// Generates the document server's sample documents, demo configuration and
// demo launch files into the folder named on the command line; with
// --scan-book, only a long scanned book of the kind the benchmarks page
// through (made on demand: at 600 dpi it is megabytes a page).

#include "demofiles.h"
#include "samplebook.h"
#include "scanbook.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

namespace {

const char Usage[] = "usage: vellumo-samplegen OUTPUT-FOLDER\n"
                     "       vellumo-samplegen --scan-book FILE [PAGES] [--dpi N] [--grey|--colour|--bilevel]\n"
                     "         (default 1000 pages, 200 dpi, grey JPEG; --bilevel makes CCITT G4 pages)\n";

// --scan-book FILE [PAGES] [--dpi N] [--grey|--colour|--bilevel]
int writeScanBook(const QStringList &args)
{
    QString file;
    int pages = ScanBook::DefaultPageCount;
    int dpi = ScanBook::DefaultDpi;
    ScanBook::Kind kind = ScanBook::Kind::Grey;
    bool pagesGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        bool ok = true;
        if (arg == QLatin1String("--dpi") && i + 1 < args.size()) {
            dpi = args.at(++i).toInt(&ok);
            if (!ok || dpi < 72 || dpi > 1200) {
                std::fprintf(stderr, "vellumo-samplegen: not a resolution from 72 to 1200 dpi: %s\n",
                             qPrintable(args.at(i)));
                return 2;
            }
        } else if (arg == QLatin1String("--grey")) {
            kind = ScanBook::Kind::Grey;
        } else if (arg == QLatin1String("--colour")) {
            kind = ScanBook::Kind::Colour;
        } else if (arg == QLatin1String("--bilevel")) {
            kind = ScanBook::Kind::Bilevel;
        } else if (arg.startsWith(QLatin1String("--")) || (!file.isEmpty() && pagesGiven)) {
            std::fprintf(stderr, "%s", Usage);
            return 2;
        } else if (file.isEmpty()) {
            file = arg;
        } else {
            pages = arg.toInt(&ok);
            pagesGiven = true;
            if (!ok || pages < 1) {
                std::fprintf(stderr, "vellumo-samplegen: not a page count: %s\n", qPrintable(arg));
                return 2;
            }
        }
    }
    if (file.isEmpty()) {
        std::fprintf(stderr, "%s", Usage);
        return 2;
    }
    QString error;
    if (!ScanBook::write(file, pages, dpi, kind, &error)) {
        std::fprintf(stderr, "vellumo-samplegen: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--scan-book"))
        return writeScanBook(args.mid(2));
    if (args.size() != 2) {
        std::fprintf(stderr, "%s", Usage);
        return 2;
    }
    const QDir out(args.at(1));
    out.mkpath(QStringLiteral("documents/collection"));
    QString error;
    if (!SampleBook::write(out.filePath(QStringLiteral("documents/book.pdf")), &error)
        || !SampleBook::writeScans(out.filePath(QStringLiteral("documents/collection/scans.pdf")), 3,
                                   &error)
        || !DemoFiles::write(out.path(), &error)) {
        std::fprintf(stderr, "vellumo-samplegen: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
