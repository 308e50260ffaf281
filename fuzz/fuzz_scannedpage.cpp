// Feeds arbitrary bytes as a page's one-page PDF to the scan analysis and,
// where it finds its fast path, to the direct JPEG and CCITT decoding: a
// whole page at a thumbnail's and the view's resolution, and a tile of it.
// Run with a memory and time limit: a page that makes either grow is a
// finding like a crash.
//
//   fuzz-build/bin/fuzz_scannedpage -dict=fuzz/scannedpage.dict -max_total_time=600 \
//       -rss_limit_mb=1024 -timeout=10 CORPUS

#include "document/scannedpage.h"

#include <QGuiApplication>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_scannedpage";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray pdf(reinterpret_cast<const char *>(data), qsizetype(size));
    const ScannedPage page = ScannedPage::analyse(pdf);
    if (!page.hasFastPath())
        return 0;
    page.render(9.6);
    page.render(96);
    page.render(150, QRect(100, 200, 256, 256));
    return 0;
}
