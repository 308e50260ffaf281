#include "document/fragmentmarkup.h"

#include <QTextDocumentFragment>

QString FragmentMarkup::toRichText(const QString &serverFragment)
{
    // Whatever the server sent is shown as text, never interpreted.
    return toPlainText(serverFragment).toHtmlEscaped();
}

QString FragmentMarkup::toPlainText(const QString &serverFragment)
{
    return QTextDocumentFragment::fromHtml(serverFragment).toPlainText().simplified();
}
