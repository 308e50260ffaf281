// Feeds arbitrary bytes to the deployment configuration reader for a fixed
// machine, then asks it for everything an import takes from it.
//
// The reader appends to whatever file the <log> element names. So that runs
// write nowhere else, "LOGFILE" in the input stands for a log in the run's
// own temporary folder, and an input whose log names any other file is
// skipped unread.
//
//   fuzz-build/bin/fuzz_deployment -dict=fuzz/deployment.dict -max_total_time=600 CORPUS

#include "config/deploymentconfiguration.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

QString inputPath;
QString logPath;

// The machine matches the seeds' location sections by each of its kinds.
const DeploymentConfiguration::MachineIdentity Machine{
    {QStringLiteral("127.0.0.1"), QStringLiteral("192.0.2.7"), QStringLiteral("::1")},
    {QStringLiteral("00:1A:2B:3C:4D:5E")},
    QStringLiteral("branch-pc")};

// The log file the reader will open, found the way it finds it.
QString namedLog(const QString &path)
{
    QFile file(path);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        document = QDomDocument();
    return document.documentElement()
        .firstChildElement(QStringLiteral("default"))
        .firstChildElement(QStringLiteral("log"))
        .text();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_deployment";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    // Removed again when the run ends normally.
    static QTemporaryDir folder;
    if (!folder.isValid())
        std::abort();
    inputPath = folder.filePath(QStringLiteral("deployment.xml"));
    logPath = folder.filePath(QStringLiteral("install.log"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    bytes.replace("LOGFILE", logPath.toUtf8());
    {
        QFile input(inputPath);
        if (!input.open(QIODevice::WriteOnly | QIODevice::Truncate) || input.write(bytes) != bytes.size())
            std::abort();
    }
    const QString log = namedLog(inputPath);
    if (!log.isEmpty() && log != logPath)
        return 0;

    {
        DeploymentConfiguration configuration(inputPath, Machine);
        (void)configuration.readError();
        (void)configuration.refusals();
        (void)configuration.location().tagName();
        for (const char *name : {"language", "settingsPassword", "eventLogEnabled", "log", "server", "proxy"})
            (void)configuration.element(QLatin1String(name)).text();
        (void)configuration.language();
        const QNetworkProxy proxy = configuration.proxy();
        (void)proxy.hostName();
        const QList<ServerConfiguration> servers = configuration.servers();
        for (const ServerConfiguration &server : servers) {
            (void)server.url().toEncoded();
            (void)server.isComplete();
            (void)server.timeout();
        }
        (void)configuration.warnings();
    }
    QFile::remove(logPath);
    return 0;
}
