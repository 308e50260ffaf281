#include "config/datalocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QStringList &overrideDirectories()
{
    static QStringList directories;
    return directories;
}

} // namespace

QStringList DataLocation::directories()
{
    if (!overrideDirectories().isEmpty())
        return overrideDirectories();
    const QString program = QCoreApplication::applicationDirPath();
    QStringList result{program};
    // An installed program finds its data beside its own prefix first, so an
    // install into another prefix than the configured one still works.
    for (const QString &installed : {QDir::cleanPath(program + QStringLiteral("/" VELLUMO_DATA_DIR_FROM_BIN)),
                                     QStringLiteral(VELLUMO_DATA_DIR)}) {
        if (!installed.isEmpty() && !result.contains(installed))
            result.append(installed);
    }
    return result;
}

QString DataLocation::find(const QString &fileName)
{
    const QStringList folders = directories();
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(fileName);
        if (QFileInfo::exists(path))
            return path;
    }
    return QDir(folders.value(0)).filePath(fileName);
}

void DataLocation::setDirectories(const QStringList &directories)
{
    overrideDirectories() = directories;
}
