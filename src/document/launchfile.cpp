#include "document/launchfile.h"

#include <QCryptographicHash>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrlQuery>

#include <optional>

namespace {

// Portals indent their XML: white space around a text is never part of it.
QString field(const QDomElement &root, const char *name)
{
    return root.firstChildElement(QLatin1String(name)).text().trimmed();
}

QStringList pageList(const QString &text)
{
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The text with the content of every password element replaced by "***"
// (an empty one stays empty).
QString maskPasswords(const QString &text)
{
    static const QRegularExpression password(QStringLiteral("(<password(?:\\s[^>]*)?>)(.*?)(</password\\s*>)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    QString out;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = password.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart(2) - from);
        out += QString(m.capturedLength(2) > 0 ? 3 : 0, QLatin1Char('*'));
        from = m.capturedEnd(2);
    }
    out += QStringView(text).mid(from);
    return out;
}

} // namespace

LaunchFile LaunchFile::read(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return LaunchFile();
    if (file.size() > MaxBytes) {
        LaunchFile launch;
        launch.m_status = TooLarge;
        return launch;
    }
    return fromBytes(file.read(MaxBytes));
}

LaunchFile LaunchFile::fromBytes(const QByteArray &bytes)
{
    LaunchFile launch;
    launch.m_bytes = bytes;
    launch.m_xml = bytes;
    if (bytes.startsWith("%PDF")) {
        const qsizetype end = bytes.indexOf("%%EOF");
        const qsizetype xml = end < 0 ? -1 : bytes.indexOf("<?xml", end);
        if (xml < 0) {
            launch.m_status = NoXml;
            launch.m_xml.clear();
            return launch;
        }
        launch.m_xml = bytes.mid(xml);
    }
    launch.m_status = Ok;
    launch.parse();
    return launch;
}

void LaunchFile::parse()
{
    QDomDocument dom;
    // A broken document yields empty fields; the open fails later with a
    // message that names the real problem (no server, unknown document).
    if (!dom.setContent(m_xml))
        dom.clear();
    const QDomElement root = dom.documentElement();

    QUrl url;
    url.setAuthority(field(root, "LMserver_path"));
    // A path without its leading "/" would make a URL with an authority
    // invalid.
    QString path = field(root, "container_id");
    if (!path.isEmpty() && !path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    url.setPath(path);
    // Empty elements clear the user information; an empty (not null) name
    // would leave a bare "@" before the host.
    const QString login = field(root, "login");
    const QString password = field(root, "password");
    url.setUserName(login.isEmpty() ? QString() : login);
    url.setPassword(password.isEmpty() ? QString() : password);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("version"), field(root, "LMMajorVersion"));
    query.addQueryItem(QStringLiteral("source"),
                       QString::fromLatin1(QCryptographicHash::hash(m_xml, QCryptographicHash::Md5).toHex()));
    url.setQuery(query);
    m_url = url;

    m_parameters.clear();
    bool ok = false;
    const int start = field(root, "start_page").toInt(&ok);
    if (ok && start > 0)
        m_parameters.insert(QStringLiteral("start_page"), start);
    if (!root.firstChildElement(QStringLiteral("search_words")).isNull())
        m_parameters.insert(QStringLiteral("search_words"), field(root, "search_words"));
    if (!root.firstChildElement(QStringLiteral("basket_pages")).isNull())
        m_parameters.insert(QStringLiteral("basket_pages"), pageList(field(root, "basket_pages")));
    if (field(root, "is_print") == QLatin1String("true")
        && !root.firstChildElement(QStringLiteral("print_pages")).isNull())
        m_parameters.insert(QStringLiteral("print_pages"), pageList(field(root, "print_pages")));
}

QByteArray LaunchFile::maskedBytes() const
{
    // Masked in the encoding the XML reader finds: a UTF-16 or UTF-32 file
    // masked byte by byte would keep its password. Anything else (a PDF
    // layout, XML in an 8-bit encoding, broken XML) is masked on the raw
    // bytes, so the masked copy is the file as read.
    const std::optional<QStringConverter::Encoding> encoding =
        QStringConverter::encodingForData(m_bytes, char16_t('<'));
    if (!encoding || *encoding == QStringConverter::Utf8 || *encoding == QStringConverter::Latin1)
        return maskPasswords(QString::fromLatin1(m_bytes)).toLatin1();
    // The byte order mark stays a character, so it is written back as read.
    QStringDecoder decode(*encoding, QStringConverter::Flag::ConvertInitialBom);
    QStringEncoder encode(*encoding, QStringConverter::Flag::ConvertInitialBom);
    const QString text = decode(m_bytes);
    return encode(maskPasswords(text));
}

QString LaunchFile::loggable(const QUrl &url)
{
    return url.toString(QUrl::RemovePassword);
}
