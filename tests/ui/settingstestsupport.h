#pragma once
// Shared steps of the settings dialog tests: a machine-wide store that
// nobody can write, and finding a dialog's widgets by object name.

#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

namespace SettingsTestSupport {

// Turns the machine-wide store that the calls so far have written into one
// that can still be read but not written, not even by root: its values move
// to the organisation-wide file, which the store reads as its fallback, and
// a plain file takes the place of the folder the store's own file lives in.
inline bool makeMachineStoreReadOnly(const TestEnvironment::Folders &folders)
{
    const QString folder = folders.system + QStringLiteral("/Korvane");
    const QString own = folder + QStringLiteral("/Vellumo.conf");
    const QString fallback = folders.system + QStringLiteral("/Korvane.conf");
    if (QFile::exists(own) && !QFile::rename(own, fallback))
        return false;
    if (!QDir(folder).removeRecursively())
        return false;
    QFile blocker(folder);
    return blocker.open(QIODevice::WriteOnly) && blocker.write("not a folder") > 0;
}

template<typename T>
T *child(const QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qWarning("no %s named %s", T::staticMetaObject.className(), name);
    return found;
}

} // namespace SettingsTestSupport
