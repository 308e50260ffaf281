#pragma once
// Two empty temporary folders standing for the program's folder and the
// installed data folder, searched in that order while this object lives.

#include "config/datalocation.h"

#include <QFile>
#include <QTemporaryDir>

struct DataFolders
{
    DataFolders() { DataLocation::setDirectories({program.path(), installed.path()}); }
    ~DataFolders() { DataLocation::setDirectories({}); }

    // Creates an empty file.
    static bool touch(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }

    QTemporaryDir program;
    QTemporaryDir installed;
};
