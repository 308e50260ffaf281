#include "document/launchfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace {

QStringList pageList(const QString &text)
{
    return text.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// White space between a tag's name and its end (a little more than XML's).
bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
        || c == QLatin1Char('\f') || c == QLatin1Char('\v');
}

// Where the closing tag of a password element starts, at or after from, and
// where it ends (*end); -1 when there is none.
qsizetype closingTag(QStringView text, qsizetype from, qsizetype *end)
{
    static constexpr QStringView Closing = u"</password";
    for (qsizetype at = text.indexOf(Closing, from); at >= 0; at = text.indexOf(Closing, at + 1)) {
        qsizetype after = at + Closing.size();
        while (after < text.size() && isSpace(text.at(after)))
            ++after;
        if (after < text.size() && text.at(after) == QLatin1Char('>')) {
            *end = after + 1;
            return at;
        }
    }
    return -1;
}

// The text with the content of every password element replaced by "***"
// (an empty one stays empty): an element is "<password" with optional
// attributes, its text up to the first "</password>" after it. One pass
// from the front: once an opening tag finds no end of tag, or no closing tag
// follows it, no later one can either, so nothing is ever scanned twice,
// however many tags a file repeats.
QString maskPasswords(const QString &text)
{
    static constexpr QStringView Opening = u"<password";
    const QStringView view(text);
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    qsizetype at = view.indexOf(Opening);
    while (at >= 0) {
        qsizetype content = at + Opening.size();
        if (content < view.size() && view.at(content) == QLatin1Char('>')) {
            ++content;
        } else if (content < view.size() && isSpace(view.at(content))) {
            const qsizetype tagEnd = view.indexOf(QLatin1Char('>'), content);
            if (tagEnd < 0)
                break;
            content = tagEnd + 1;
        } else {
            // "<passwords" or the like: another element.
            at = view.indexOf(Opening, at + 1);
            continue;
        }
        qsizetype closingEnd = 0;
        const qsizetype closing = closingTag(view, content, &closingEnd);
        if (closing < 0)
            break;
        out += view.mid(copied, content - copied);
        if (closing > content)
            out += QLatin1String("***");
        copied = closing;
        at = view.indexOf(Opening, closingEnd);
    }
    out += view.mid(copied);
    return out;
}

// A document type declaration that names the root and nothing else, as some
// portals write it: it declares no entity and points to nothing.
bool isBareDocumentType(const QXmlStreamReader &xml)
{
    return xml.dtdPublicId().isEmpty() && xml.dtdSystemId().isEmpty() && xml.entityDeclarations().isEmpty()
        && xml.notationDeclarations().isEmpty() && !xml.text().contains(QLatin1Char('['));
}

const QStringList &fieldNames()
{
    static const QStringList names{QStringLiteral("LMserver_path"), QStringLiteral("container_id"),
                                   QStringLiteral("login"),         QStringLiteral("password"),
                                   QStringLiteral("LMMajorVersion"), QStringLiteral("search_words"),
                                   QStringLiteral("basket_pages"),  QStringLiteral("is_print"),
                                   QStringLiteral("print_pages"),   QStringLiteral("start_page")};
    return names;
}

} // namespace

LaunchFile LaunchFile::read(const QString &fileName)
{
    // A pipe blocks an open until someone writes to it, and a device may
    // never end: only a regular file is read. Asked of the open descriptor,
    // since the name may point elsewhere by the time a check made before
    // opening would be acted on.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return LaunchFile();
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        LaunchFile notAFile;
        notAFile.m_status = NotAFile;
        return notAFile;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return LaunchFile();
    }
    LaunchFile tooLarge;
    tooLarge.m_status = TooLarge;
    if (file.size() > MaxBytes)
        return tooLarge;
    // A device or a file still growing reports no honest size: one byte more
    // than allowed is all it takes to know.
    const QByteArray bytes = file.read(MaxBytes + 1);
    if (bytes.size() > MaxBytes)
        return tooLarge;
    return fromBytes(bytes);
}

LaunchFile LaunchFile::fromBytes(const QByteArray &bytes)
{
    LaunchFile launch;
    launch.m_bytes = bytes;
    launch.m_xml = bytes;
    if (bytes.size() > MaxBytes) {
        launch.m_status = TooLarge;
        launch.m_xml.clear();
        return launch;
    }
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
    if (launch.m_xml.size() > MaxXmlBytes) {
        launch.m_status = TooLarge;
        launch.m_xml.clear();
        return launch;
    }
    launch.m_status = Ok;
    launch.parse();
    return launch;
}

void LaunchFile::refuse(Refusal refusal)
{
    m_status = Refused;
    m_refusal = refusal;
    m_url = QUrl();
    m_parameters = {};
}

void LaunchFile::parse()
{
    // The text of the first child element of the root with each field's
    // name, all its text descendants joined, as a DOM would give it; read
    // in one pass, so nothing is kept but these few texts.
    QHash<QString, QString> fields;
    QXmlStreamReader xml(m_xml);
    xml.setNamespaceProcessing(false);
    int depth = 0;
    QString *collecting = nullptr;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // Reported before any entity it declares is used: refused here,
            // nothing is ever expanded.
            if (!isBareDocumentType(xml))
                return refuse(DocumentType);
            break;
        case QXmlStreamReader::StartElement:
            if (++depth > MaxDepth)
                return refuse(TooDeep);
            if (depth == 2) {
                const QString name = xml.qualifiedName().toString();
                if (fieldNames().contains(name) && !fields.contains(name))
                    collecting = &fields[name];
            }
            break;
        case QXmlStreamReader::EndElement:
            if (--depth < 2)
                collecting = nullptr;
            break;
        case QXmlStreamReader::Characters:
            if (collecting)
                collecting->append(xml.text());
            break;
        default:
            break;
        }
    }
    // A broken document yields empty fields; the open fails later with a
    // message that names the real problem (no server, unknown document).
    if (xml.hasError())
        fields.clear();
    // Portals indent their XML: white space around a text is never part of it.
    const auto field = [&fields](const char *name) { return fields.value(QLatin1String(name)).trimmed(); };
    const auto present = [&fields](const char *name) { return fields.contains(QLatin1String(name)); };

    QUrl url;
    url.setAuthority(field("LMserver_path"));
    // A path without its leading "/" would make a URL with an authority
    // invalid.
    QString path = field("container_id");
    if (!path.isEmpty() && !path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    url.setPath(path);
    // Empty elements clear the user information; an empty (not null) name
    // would leave a bare "@" before the host.
    const QString login = field("login");
    const QString password = field("password");
    url.setUserName(login.isEmpty() ? QString() : login);
    url.setPassword(password.isEmpty() ? QString() : password);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("version"), field("LMMajorVersion"));
    query.addQueryItem(QStringLiteral("source"),
                       QString::fromLatin1(QCryptographicHash::hash(m_xml, QCryptographicHash::Md5).toHex()));
    url.setQuery(query);

    OpenParameters parameters;
    bool ok = false;
    const int start = field("start_page").toInt(&ok);
    if (ok && start > 0)
        parameters.startPage = start;
    if (present("search_words"))
        parameters.searchWords = field("search_words");
    if (present("basket_pages"))
        parameters.basketPages = pageList(field("basket_pages"));
    if (field("is_print") == QLatin1String("true") && present("print_pages")) {
        const QStringList pages = pageList(field("print_pages"));
        if (pages.size() > MaxPrintPages)
            return refuse(TooManyPrintPages);
        parameters.printPages = pages;
    }
    m_url = url;
    m_parameters = parameters;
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
