#pragma once
// Tells the program's modes apart from its arguments and carries out the
// ones an administrator runs without any window: the deployment import, the
// removal of the browser integration, the usage text and the version.

#include <QStringList>

class VellumoSettings;

class CommandLine
{
public:
    enum Mode { Normal, Install, Uninstall, Help, Version, Invalid };
    // Exit status of an import that stored everything it could use, but not
    // every value as written.
    static constexpr int ImportedWithWarnings = 2;
    // Exit status of a command line that names an unknown option or more
    // than one launch file.
    static constexpr int BadArguments = 2;

    // "-install" wins over "-uninstall", and either over "--help" and
    // "--version"; each may stand anywhere among the arguments. An unknown
    // option, or a second launch file, makes the whole line Invalid.
    static Mode mode(const QStringList &arguments);
    // What is wrong with the arguments, as one line; empty when nothing is.
    // Qt's own options (-platform, -style, ...) are not the program's
    // business and pass; "--" ends the options.
    static QString problem(const QStringList &arguments);
    // The launch file named in the normal mode; empty when none is.
    static QString launchFile(const QStringList &arguments);
    // Whether a mode runs without a window (and so without a display).
    static bool isHeadless(Mode mode) { return mode != Normal; }

    // Organisation, application name and version, on which the settings and
    // the logs depend; set before any setting is read.
    static void setApplicationIdentity();
    // When VELLUMO_SYSTEM_SETTINGS names a folder, the machine-wide settings
    // live there instead of the system's folder (tests of the built program).
    static void applySettingsLocation();

    static QString usage();

    // Runs a headless mode with the given settings store; returns the exit
    // code. Messages go to standard output (usage, version) or standard error.
    static int run(Mode mode, const QStringList &arguments, VellumoSettings *settings);

private:
    static int install(const QStringList &arguments, VellumoSettings *settings);
};
