#pragma once
// Finds the program's data files (translations, help, agreement text): next
// to the program first, then in the installed data folder.

#include <QString>
#include <QStringList>

class DataLocation
{
public:
    // The folders searched, in order.
    static QStringList directories();
    // The first existing file of that name, else the path next to the program.
    static QString find(const QString &fileName);

    // Tests point the search at folders of their own; an empty list restores
    // the normal folders.
    static void setDirectories(const QStringList &directories);
};
