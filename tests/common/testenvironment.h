#pragma once
// Points every settings scope and standard path of a test process at a
// temporary folder, so tests never read or write the real configuration.

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace TestEnvironment {

struct Folders {
    QString system; // machine-wide settings (what /etc/xdg is outside tests)
    QString user;   // per-user settings (what ~/.config is outside tests)
};

// Call from initTestCase() (or each init() for a clean slate). Keeps the
// QTemporaryDir alive for the rest of the process.
inline Folders isolateSettings()
{
    static QTemporaryDir *root = nullptr;
    delete root;
    root = new QTemporaryDir;
    QStandardPaths::setTestModeEnabled(true);
    Folders f{root->filePath("system"), root->filePath("user")};
    QDir().mkpath(f.system);
    QDir().mkpath(f.user);
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, f.system);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, f.user);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, f.system);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, f.user);
    if (QCoreApplication::organizationName().isEmpty())
        QCoreApplication::setOrganizationName(QStringLiteral("Korvane"));
    if (QCoreApplication::applicationName().isEmpty()
        || QCoreApplication::applicationName().startsWith(QLatin1String("tst_")))
        QCoreApplication::setApplicationName(QStringLiteral("Vellumo"));
    return f;
}

} // namespace TestEnvironment
