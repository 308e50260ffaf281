// Generates the document server's sample documents, demo configuration and
// demo launch files into the folder named on the command line; with
// --scan-book, only the long scanned book the soak benchmark pages through.

#include "demofiles.h"
#include "samplebook.h"
#include "scanbook.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--scan-book") && (args.size() == 3 || args.size() == 4)) {
        bool ok = true;
        const int pages = args.size() == 4 ? args.at(3).toInt(&ok) : ScanBook::DefaultPageCount;
        QString error;
        if (!ok || pages < 1) {
            std::fprintf(stderr, "vellumo-samplegen: not a page count: %s\n", qPrintable(args.at(3)));
            return 2;
        }
        if (!ScanBook::write(args.at(2), pages, &error)) {
            std::fprintf(stderr, "vellumo-samplegen: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: vellumo-samplegen OUTPUT-FOLDER\n"
                             "       vellumo-samplegen --scan-book FILE [PAGES]\n");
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
