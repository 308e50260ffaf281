#include "app/commandline.h"

#include "diagnostics/browserintegration.h"
#include "config/deploymentconfiguration.h"
#include "config/vellumosettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomElement>
#include <QSettings>

#include <cstdio>

namespace {

const QString InstallKeyword = QStringLiteral("-install");

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

CommandLine::Mode CommandLine::mode(const QStringList &arguments)
{
    const QStringList options = arguments.mid(1);
    if (options.contains(InstallKeyword))
        return Install;
    if (options.contains(QStringLiteral("-uninstall")))
        return Uninstall;
    if (options.contains(QStringLiteral("--help")))
        return Help;
    if (options.contains(QStringLiteral("--version")))
        return Version;
    return Normal;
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
        "                  but some values could not be used as written (each\n"
        "                  reported on standard error and in the import log)\n"
        "  -uninstall      remove the browser integration (Windows only; on Linux\n"
        "                  no browser honours it, so there is nothing to remove)\n"
        "  --help          show this text\n"
        "  --version       show the version\n");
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

    const QStringList duplicates = reader.duplicateServers();
    if (!duplicates.isEmpty()) {
        QString message;
        for (const QString &duplicate : duplicates)
            message += QStringLiteral("vellumo: %1:%2\n").arg(QDir::toNativeSeparators(fileName), duplicate);
        print(stderr, message + QStringLiteral("vellumo: each server may be given once per section; "
                                               "nothing was imported; the settings are unchanged.\n"));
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
    settings->setProxy(reader.proxy());
    settings->setAdminPassword(reader.element(QStringLiteral("settingsPassword")).text());
    settings->setEventLogEnabled(reader.eventLogEnabled());
    settings->setServers(reader.servers());
    settings->setLanguage(reader.language());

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
