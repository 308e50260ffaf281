#pragma once
// Turns a search fragment as a server sends it (its text escaped for rich
// text, the word found inside <b></b>) into text that is safe to show: the
// bold stays the only markup, everything else the server put there, tags of
// any kind included, is text the reader sees literally.

#include <QString>

class FragmentMarkup
{
public:
    // Entities decoded, <b> and </b> kept (balanced), everything else escaped:
    // rich text whose only element is b.
    static QString toRichText(const QString &serverFragment);
    // The same text without any markup, for accessible names and the like.
    static QString toPlainText(const QString &serverFragment);
};
