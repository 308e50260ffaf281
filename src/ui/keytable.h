#pragma once
// The user guide's table of keys, made from the program's own actions so
// that the guide cannot tell of a key the program does not have: one row per
// action with a shortcut, menu by menu, then the actions found outside the
// menus.

#include <QList>
#include <QString>

class QMenu;
class QWidget;

class KeyTable
{
public:
    // The table's HTML for the window's menus and the actions the window
    // holds for their shortcuts.
    static QString html(const QList<QMenu *> &menus, const QWidget *window);
    // The guide with the part between the table's two marks replaced by
    // table; the guide unchanged when it lacks the marks.
    static QString replaceIn(const QString &guide, const QString &table);
    // The part of the guide between the marks; empty when they are missing.
    static QString section(const QString &guide);
};
