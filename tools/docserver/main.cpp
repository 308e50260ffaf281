// vellumo-docserver: the reading-room document server for demos, tests and
// benchmarks. Serves the PDF files below a folder to Vellumo viewers.

#include "docserver/docserver.h"
#include "docserver/docserverconfig.h"
#include "docserver/passworddigest.h"
#include "signalwatcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads one line from standard input, without echo when it is a terminal,
// so the password shows neither on screen nor in the process list.
QString readPassword()
{
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved = {};
    if (terminal) {
        std::fprintf(stderr, "Password: ");
        std::fflush(stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    return line;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vellumo-docserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reading-room document server for Vellumo."));
    parser.addHelpOption();
    const QCommandLineOption configOption(QStringLiteral("config"),
                                          QStringLiteral("The JSON configuration file."),
                                          QStringLiteral("file"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Listen on this port instead (0: any free port)."),
                                        QStringLiteral("port"));
    const QCommandLineOption hashOption(
        QStringLiteral("hash-password"),
        QStringLiteral("Read a password from standard input and print its digest for the configuration."));
    const QCommandLineOption iterationsOption(QStringLiteral("iterations"),
                                              QStringLiteral("PBKDF2 iterations for --hash-password."),
                                              QStringLiteral("count"),
                                              QString::number(PasswordDigest::DefaultIterations));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Log every call (never its arguments)."));
    parser.addOptions({configOption, portOption, hashOption, iterationsOption, verboseOption});
    parser.process(app);

    if (parser.isSet(hashOption)) {
        bool ok = false;
        const int iterations = parser.value(iterationsOption).toInt(&ok);
        if (!ok || iterations < PasswordDigest::MinIterations || iterations > PasswordDigest::MaxIterations) {
            std::fprintf(stderr, "vellumo-docserver: --iterations must be from %d to %d\n",
                         PasswordDigest::MinIterations, PasswordDigest::MaxIterations);
            return 2;
        }
        std::printf("%s\n", qPrintable(PasswordDigest::make(readPassword(), iterations)));
        return 0;
    }
    if (!parser.isSet(configOption)) {
        std::fprintf(stderr, "vellumo-docserver: --config FILE is required (see --help)\n");
        return 2;
    }

    DocServerConfig config;
    QString error;
    if (!config.load(parser.value(configOption), &error)) {
        std::fprintf(stderr, "vellumo-docserver: %s\n", qPrintable(error));
        return 1;
    }
    if (parser.isSet(portOption)) {
        bool ok = false;
        const uint port = parser.value(portOption).toUInt(&ok);
        if (!ok || port > 65535) {
            std::fprintf(stderr, "vellumo-docserver: --port must be from 0 to 65535\n");
            return 2;
        }
        config.setPort(quint16(port));
    }

    if (!DocServer::raiseOpenFileLimit())
        std::fprintf(stderr, "vellumo-docserver: cannot raise the limit of open files; "
                             "with many clients open, new ones may time out\n");
    DocServer server(config);
    server.setVerbose(parser.isSet(verboseOption));
    if (!server.start(&error)) {
        std::fprintf(stderr, "vellumo-docserver: %s\n", qPrintable(error));
        return 1;
    }
    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::terminationRequested, &app, [&server](int) {
        server.stop();
        QCoreApplication::quit();
    });
    // On standard output, so a script that started the server on port 0
    // can read where it listens.
    std::printf("vellumo-docserver listening on %s:%u, documents in %s\n",
                qPrintable(server.address().toString()), unsigned(server.port()),
                qPrintable(config.documentsFolder()));
    std::fflush(stdout);
    return app.exec();
}
