// Generates the document server's sample documents, demo configuration and
// demo launch files into the folder named on the command line.

#include "demofiles.h"
#include "samplebook.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: vellumo-samplegen OUTPUT-FOLDER\n");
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
