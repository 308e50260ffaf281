#include "document/fragmentmarkup.h"

#include <QStringView>

namespace {

// The longest entity we decode, "&#x10FFFF;", and a little room for names.
constexpr qsizetype MaxEntityLength = 12;

bool isTag(QStringView text, qsizetype at, QLatin1String tag)
{
    return text.mid(at, tag.size()).compare(tag, Qt::CaseInsensitive) == 0;
}

// The character an entity at text[at] stands for, with its length in
// *length; a null character when there is no entity we know there. Only
// XML's five, the no-break space and character references: servers escape
// with these, and an unknown name is better shown than guessed.
char32_t entity(QStringView text, qsizetype at, qsizetype *length)
{
    const qsizetype end = text.mid(at, MaxEntityLength).indexOf(QLatin1Char(';'));
    if (end < 2)
        return 0;
    const QStringView name = text.mid(at + 1, end - 1);
    *length = end + 1;
    static const struct {
        const char *name;
        char32_t character;
    } named[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
    for (const auto &n : named)
        if (name == QLatin1String(n.name))
            return n.character;
    if (!name.startsWith(QLatin1Char('#')))
        return 0;
    bool ok = false;
    const bool hex = name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'));
    const QStringView digits = name.mid(hex ? 2 : 1);
    // toUInt would take a sign or white space; a reference takes neither.
    for (const QChar c : digits)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (hex && QStringView(u"abcdefABCDEF").contains(c))))
            return 0;
    const uint code = digits.toUInt(&ok, hex ? 16 : 10);
    // NUL, surrogates and what lies beyond Unicode are no characters.
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return char32_t(code);
}

void appendCharacter(QString &out, char32_t c, bool rich)
{
    if (rich && c == '<')
        out += QLatin1String("&lt;");
    else if (rich && c == '>')
        out += QLatin1String("&gt;");
    else if (rich && c == '&')
        out += QLatin1String("&amp;");
    else if (rich && c == '"')
        out += QLatin1String("&quot;");
    else
        out += QChar::fromUcs4(c);
}

QString convert(const QString &fragment, bool rich)
{
    const QStringView text(fragment);
    QString out;
    out.reserve(text.size() + 16);
    bool bold = false;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('<') && isTag(text, i, QLatin1String("<b>"))) {
            if (rich && !bold)
                out += QLatin1String("<b>");
            bold = true;
            i += 3;
            continue;
        }
        if (c == QLatin1Char('<') && isTag(text, i, QLatin1String("</b>"))) {
            if (rich && bold)
                out += QLatin1String("</b>");
            bold = false;
            i += 4;
            continue;
        }
        if (c == QLatin1Char('&')) {
            qsizetype length = 0;
            if (const char32_t decoded = entity(text, i, &length)) {
                appendCharacter(out, decoded, rich);
                i += length;
                continue;
            }
        }
        appendCharacter(out, c.unicode(), rich);
        ++i;
    }
    if (rich && bold)
        out += QLatin1String("</b>");
    return out;
}

} // namespace

QString FragmentMarkup::toRichText(const QString &serverFragment)
{
    return convert(serverFragment, true);
}

QString FragmentMarkup::toPlainText(const QString &serverFragment)
{
    return convert(serverFragment, false);
}
