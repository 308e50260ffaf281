#include "app/commandline.h"

#include "diagnostics/browserintegration.h"
#include "config/deploymentconfiguration.h"
#include "config/vellumosettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomElement>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString InstallKeyword = QStringLiteral("-install");
const QString UninstallKeyword = QStringLiteral("-uninstall");
const QString HelpKeyword = QStringLiteral("--help");
const QString VersionKeyword = QStringLiteral("--version");

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// A folder and file an earlier import left to root alone (under a strict
// umask) are opened to every reader; the passwords in them are the
// deployment's shared ones, which every reader of the machine uses anyway.
void makeReadableByEveryone(const QString &settingsFile)
{
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const QFileDevice::Permissions searchable = readable | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                                | QFileDevice::ExeOther;
    const QFileInfo file(settingsFile);
    if (file.exists() && file.ownerId() == ::geteuid())
        QFile::setPermissions(settingsFile, readable);
    const QFileInfo folder(file.absolutePath());
    if (folder.exists() && folder.ownerId() == ::geteuid())
        QFile::setPermissions(folder.absoluteFilePath(), searchable);
}

// Options Qt's application object takes for itself, with one dash or two.
bool isQtOption(const QString &argument, bool *takesValue)
{
    static const QStringList withValue{
        QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"), QStringLiteral("session"), QStringLiteral("display"),
        QStringLiteral("geometry"), QStringLiteral("style"), QStringLiteral("stylesheet")};
    static const QStringList flags{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                   QStringLiteral("nograb"), QStringLiteral("dograb"), QStringLiteral("sync")};
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    if (equals != -1) {
        name.truncate(equals);
        *takesValue = false;
        return withValue.contains(name) || name == QLatin1String("qmljsdebugger");
    }
    *takesValue = withValue.contains(name);
    return *takesValue || flags.contains(name);
}

// The arguments after the program, sorted into the program's keywords,
// launch files and options nobody knows.
struct Arguments
{
    QStringList keywords;
    QStringList files;
    QStringList unknown;

    explicit Arguments(const QStringList &arguments)
    {
        bool optionsEnded = false;
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            const QString &argument = arguments.at(i);
            bool takesValue = false;
            if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
                files.append(argument);
            } else if (argument == QLatin1String("--")) {
                optionsEnded = true;
            } else if (argument == InstallKeyword) {
                keywords.append(argument);
                ++i; // the deployment file, whatever its name looks like
            } else if (argument == UninstallKeyword || argument == HelpKeyword || argument == VersionKeyword) {
                keywords.append(argument);
            } else if (isQtOption(argument, &takesValue)) {
                if (takesValue)
                    ++i;
            } else {
                unknown.append(argument);
            }
        }
    }
};

} // namespace

CommandLine::Mode CommandLine::mode(const QStringList &arguments)
{
    if (!problem(arguments).isEmpty())
        return Invalid;
    const QStringList keywords = Arguments(arguments).keywords;
    if (keywords.contains(InstallKeyword))
        return Install;
    if (keywords.contains(UninstallKeyword))
        return Uninstall;
    if (keywords.contains(HelpKeyword))
        return Help;
    if (keywords.contains(VersionKeyword))
        return Version;
    return Normal;
}

QString CommandLine::problem(const QStringList &arguments)
{
    const Arguments sorted(arguments);
    if (!sorted.unknown.isEmpty())
        return QStringLiteral("unknown option \"%1\"").arg(sorted.unknown.first());
    // One window shows one document: a second file would replace the first
    // at once, so the line is refused rather than half obeyed.
    if (sorted.keywords.isEmpty() && sorted.files.size() > 1)
        return QStringLiteral("one launch file at a time; \"%1\" and \"%2\" were given")
            .arg(sorted.files.at(0), sorted.files.at(1));
    return QString();
}

QString CommandLine::launchFile(const QStringList &arguments)
{
    return Arguments(arguments).files.value(0);
}

void CommandLine::setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Vellumo"));
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2").arg(1).arg(95));
}

void CommandLine::applySettingsLocation()
{
    const QString folder = qEnvironmentVariable("VELLUMO_SYSTEM_SETTINGS");
    if (folder.isEmpty())
        return;
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder);
}

QString CommandLine::usage()
{
    return QStringLiteral(
        "Usage: vellumo [LAUNCHFILE]\n"
        "       vellumo -install FILE\n"
        "       vellumo -uninstall\n"
        "       vellumo --help | --version\n"
        "\n"
        "  LAUNCHFILE      open a launch file (.vmo) in the viewer\n"
        "  -install FILE   import a deployment configuration file into the\n"
        "                  machine-wide settings (run as root); exit status 0:\n"
        "                  imported, 1: refused (nothing written), 2: imported,\n"
        "                  but some elements were not understood or some values\n"
        "                  could not be used as written (each reported with its\n"
        "                  line on standard error and in the import log)\n"
        "  -uninstall      remove the browser integration (Windows only; on Linux\n"
        "                  no browser honours it, so there is nothing to remove)\n"
        "  --help          show this text\n"
        "  --version       show the version\n"
        "\n"
        "An unknown option, or more than one launch file, is refused with this\n"
        "text and exit status 2. A launch file whose name begins with \"-\" is\n"
        "given after \"--\".\n");
}

int CommandLine::run(Mode mode, const QStringList &arguments, VellumoSettings *settings)
{
    switch (mode) {
    case Help:
        print(stdout, usage());
        return 0;
    case Version:
        print(stdout, QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                   QCoreApplication::applicationVersion()));
        return 0;
    case Install:
        registerBrowserIntegration();
        return install(arguments, settings);
    case Uninstall:
        registerBrowserIntegration();
        unregisterBrowserIntegration();
        return 0;
    case Invalid:
        print(stderr, QStringLiteral("vellumo: %1\n\n").arg(problem(arguments)) + usage());
        return BadArguments;
    case Normal:
        break;
    }
    return 0;
}

int CommandLine::install(const QStringList &arguments, VellumoSettings *settings)
{
    const int at = arguments.indexOf(InstallKeyword);
    if (at + 1 >= arguments.size()) {
        print(stderr, QStringLiteral("vellumo: -install needs the name of a deployment configuration file\n\n")
                          + usage());
        return 1;
    }
    const QString fileName = arguments.at(at + 1);

    // The file is read completely before anything is stored: a broken or
    // missing file must leave the machine's settings as they were.
    DeploymentConfiguration reader(fileName);
    if (!reader.readError().isEmpty()) {
        print(stderr, QStringLiteral("vellumo: %1: %2\nvellumo: nothing was imported; the settings are unchanged.\n")
                          .arg(QDir::toNativeSeparators(fileName), reader.readError()));
        return 1;
    }

    const QStringList refusals = reader.refusals();
    if (!refusals.isEmpty()) {
        QString message;
        for (const QString &refusal : refusals)
            message += QStringLiteral("vellumo: %1:%2\n").arg(QDir::toNativeSeparators(fileName), refusal);
        print(stderr, message + QStringLiteral("vellumo: nothing was imported; the settings are unchanged.\n"));
        return 1;
    }

    settings->setSystemScope(true);
    // Without write access every value below would vanish silently; an
    // installer has to learn that the import did not happen.
    if (!settings->isWritable()) {
        print(stderr, QStringLiteral("vellumo: the machine-wide settings cannot be written; "
                                     "run the import with administrator rights.\n"));
        return 1;
    }
    // Every reader needs the machine-wide settings; root's umask (027, 077)
    // must not make the folder and file that the import creates its own.
    ::umask(S_IWGRP | S_IWOTH);
    settings->setProxy(reader.proxy());
    settings->setAdminPassword(reader.element(QStringLiteral("settingsPassword")).text());
    settings->setEventLogEnabled(reader.eventLogEnabled());
    settings->setServers(reader.servers());
    settings->setLanguage(reader.language());
    makeReadableByEveryone(VellumoSettings::machineStore()->fileName());

    // A value that could not be used as written is no reason to leave the
    // machine unconfigured, but the installer has to hear of it.
    const QStringList warnings = reader.warnings();
    if (warnings.isEmpty())
        return 0;
    QString message;
    for (const QString &warning : warnings)
        message += QStringLiteral("vellumo: %1:%2\n").arg(QDir::toNativeSeparators(fileName), warning);
    print(stderr, message + QStringLiteral("vellumo: imported, except as the warnings above say.\n"));
    return ImportedWithWarnings;
}
