#pragma once
// A search fragment from the server, which may carry markup around the word
// found, made safe to show: as rich text for the result list, or as plain
// text for a screen reader.

#include <QString>

class FragmentMarkup
{
public:
    static QString toRichText(const QString &serverFragment);
    static QString toPlainText(const QString &serverFragment);
};
