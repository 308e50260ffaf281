#include "ui/keytable.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace {

const QLatin1String Begin("<!-- key table: made from the program's actions, see tst_userguide -->\n");
const QLatin1String End("<!-- end of key table -->");

QString plain(const QString &text)
{
    QString result = text;
    result.remove(QLatin1Char('&'));
    return result.toHtmlEscaped();
}

QString keys(const QAction *action)
{
    QStringList parts;
    for (const QKeySequence &sequence : action->shortcuts())
        parts << QStringLiteral("<kbd>%1</kbd>").arg(sequence.toString(QKeySequence::PortableText).toHtmlEscaped());
    return parts.join(QLatin1String(" or "));
}

} // namespace

QString KeyTable::html(const QList<QMenu *> &menus, const QWidget *window)
{
    QString table = QStringLiteral("<table>\n<tr><th>Menu</th><th>Command</th><th>Keys</th></tr>\n");
    QList<const QAction *> listed;
    for (const QMenu *menu : menus) {
        for (const QAction *action : menu->actions()) {
            if (action->isSeparator() || action->shortcuts().isEmpty())
                continue;
            table += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>\n")
                         .arg(plain(menu->title()), plain(action->text()), keys(action));
            listed << action;
        }
    }
    // Actions reached by their keys and context menus only.
    for (const QAction *action : window->actions()) {
        if (listed.contains(action) || action->shortcuts().isEmpty() || action->text().isEmpty())
            continue;
        table += QStringLiteral("<tr><td></td><td>%1</td><td>%2</td></tr>\n").arg(plain(action->text()), keys(action));
    }
    return table + QStringLiteral("</table>\n");
}

QString KeyTable::section(const QString &guide)
{
    const qsizetype begin = guide.indexOf(Begin);
    const qsizetype end = guide.indexOf(End);
    if (begin < 0 || end < begin)
        return {};
    return guide.mid(begin + Begin.size(), end - begin - Begin.size());
}

QString KeyTable::replaceIn(const QString &guide, const QString &table)
{
    const qsizetype begin = guide.indexOf(Begin);
    const qsizetype end = guide.indexOf(End);
    if (begin < 0 || end < begin)
        return guide;
    QString result = guide;
    result.replace(begin + Begin.size(), end - begin - Begin.size(), table);
    return result;
}
