// Feeds arbitrary bytes to the launch-file reader as if a portal had handed
// them out, then reads back everything the program takes from the result.
// The copy meant for the log, read again, must carry no password but the
// mask: whatever password element the XML reader sees, the masking must have
// seen too.
//
//   fuzz-build/bin/fuzz_launchfile -dict=fuzz/launchfile.dict -max_total_time=600 CORPUS

#include "document/launchfile.h"

#include <QCoreApplication>
#include <QUrlQuery>

#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

const QString Mask = QStringLiteral("***");

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_launchfile";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const LaunchFile file = LaunchFile::fromBytes(bytes);
    if (file.bytes() != bytes)
        std::abort();
    if (file.status() != LaunchFile::Ok)
        return 0;

    const QUrl url = file.url();
    const QString logged = LaunchFile::loggable(url);
    if (!url.password().isEmpty() && QUrl(logged).password() == url.password())
        std::abort();
    (void)url.toEncoded();
    (void)QUrlQuery(url).queryItems();
    const OpenParameters parameters = file.openParameters();
    // A page list no larger than the file allows.
    if (parameters.printPages && parameters.printPages->size() > LaunchFile::MaxPrintPages)
        std::abort();

    const QByteArray masked = file.maskedBytes();
    const LaunchFile again = LaunchFile::fromBytes(masked);
    const QString left = again.url().password();
    if (!left.isEmpty() && left != Mask && left == url.password())
        std::abort();
    return 0;
}
