#include "config/deploymentconfiguration.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHostInfo>
#include <QMap>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Elements named name directly under parent, in document order.
QList<QDomElement> childElements(const QDomElement &parent, const QString &name)
{
    QList<QDomElement> result;
    for (QDomElement e = parent.firstChildElement(name); !e.isNull();
         e = e.nextSiblingElement(name))
        result.append(e);
    return result;
}

// The longest login and password the servers page can hold.
constexpr int MaxCredentialLength = 50;
// The time limits in seconds the servers page offers.
constexpr int MinTimeoutSeconds = 1;
constexpr int MaxTimeoutSeconds = 180;

bool isSecret(const QString &name)
{
    return name == QLatin1String("password") || name == QLatin1String("settingsPassword");
}

// What the import understands where. A section is <default> or <location>.
const QStringList RootNames{QStringLiteral("default"), QStringLiteral("location")};
const QStringList SectionNames{QStringLiteral("log"), QStringLiteral("proxy"), QStringLiteral("language"),
                               QStringLiteral("settingsPassword"), QStringLiteral("eventLogEnabled"),
                               QStringLiteral("server")};
const QStringList ProxyNames{QStringLiteral("type"), QStringLiteral("host"), QStringLiteral("port"),
                             QStringLiteral("username"), QStringLiteral("password")};
const QStringList ServerNames{QStringLiteral("fqdn"), QStringLiteral("title"), QStringLiteral("room"),
                              QStringLiteral("timeout"), QStringLiteral("proxy"), QStringLiteral("host"),
                              QStringLiteral("port"), QStringLiteral("username"), QStringLiteral("password")};
const QStringList ServerProxyNames{QStringLiteral("type")};
const QStringList LocationAttributes{QStringLiteral("ip"), QStringLiteral("mac"), QStringLiteral("host")};

// Elements whose absence takes a protection away, with what they protect.
const QList<std::pair<QString, QString>> Protections{
    {QStringLiteral("settingsPassword"), QStringLiteral("settings password")},
    {QStringLiteral("eventLogEnabled"), QStringLiteral("event log switch")},
    {QStringLiteral("server"), QStringLiteral("server list")}};
// A misspelt <default> would take all of them away at once.
const QList<std::pair<QString, QString>> RootProtections{
    {QStringLiteral("default"), QStringLiteral("settings of every machine")}};

// Edits (insertions, deletions, substitutions, swaps of neighbours) that
// turn one name into the other, letter case aside.
int editDistance(const QString &a, const QString &b)
{
    const QString x = a.toLower();
    const QString y = b.toLower();
    const qsizetype n = x.size();
    const qsizetype m = y.size();
    QList<QList<int>> d(n + 1, QList<int>(m + 1, 0));
    for (qsizetype i = 0; i <= n; ++i)
        d[i][0] = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        d[0][j] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = x.at(i - 1) == y.at(j - 1) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && x.at(i - 1) == y.at(j - 2) && x.at(i - 2) == y.at(j - 1))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

bool hasChildElements(const QDomElement &element)
{
    return !element.firstChildElement().isNull();
}

} // namespace

DeploymentConfiguration::MachineIdentity DeploymentConfiguration::MachineIdentity::current()
{
    MachineIdentity machine;
    const auto addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses)
        machine.ipAddresses.append(address.toString());
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &networkInterface : interfaces)
        machine.hardwareAddresses.append(networkInterface.hardwareAddress());
    machine.hostName = QHostInfo::localHostName();
    return machine;
}

DeploymentConfiguration::DeploymentConfiguration(const QString &configurationFile, QObject *parent)
    : QFile(parent)
{
    read(configurationFile, MachineIdentity::current());
}

DeploymentConfiguration::DeploymentConfiguration(const QString &configurationFile,
                                                 const MachineIdentity &machine, QObject *parent)
    : QFile(parent)
{
    read(configurationFile, machine);
}

QString DeploymentConfiguration::rootName()
{
    return QStringLiteral("deployment");
}

void DeploymentConfiguration::read(const QString &configurationFile, const MachineIdentity &machine)
{
    // An unreadable or broken file leaves an empty document, so every lookup
    // finds nothing; the import refuses it before storing anything.
    // A parse error can leave the part read so far; none of it counts.
    QFile file(configurationFile);
    QString message;
    int line = 0;
    int column = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        m_readError = file.errorString();
        m_document = QDomDocument();
    } else if (!m_document.setContent(&file, &message, &line, &column)) {
        m_readError = QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(message);
        m_document = QDomDocument();
    } else if (m_document.documentElement().tagName() != rootName()) {
        // Any other XML file would otherwise import as an empty
        // configuration, removing everything the machine had.
        const QDomElement root = m_document.documentElement();
        m_readError = QStringLiteral("line %1: the root element is <%2>, not <%3>: "
                                     "this is not a deployment configuration")
                          .arg(root.lineNumber()).arg(root.tagName(), rootName());
        m_document = QDomDocument();
    }
    const QDomElement root = m_document.documentElement();
    m_default = root.firstChildElement(QStringLiteral("default"));

    const QDomElement logElement = lookup(QDomElement(), m_default, QString(), QStringLiteral("log"));
    const QString logFile = logElement.text();
    if (!logFile.isEmpty())
        openLog(logFile);
    log(QStringLiteral("---------------------------"));
    log(QStringLiteral("Starting new installation"));
    if (!logFile.isEmpty() && !isOpen())
        warn(logElement, QStringLiteral("\"%1\" %2; no import log is written").arg(logFile, errorString()));

    for (const QDomElement &section :
         childElements(root, QStringLiteral("default")) + childElements(root, QStringLiteral("location")))
        checkProtections(section, Protections, SectionNames);
    checkProtections(root, RootProtections, RootNames);
    checkNames(root, QStringLiteral("root"));
    m_location = chooseLocation(machine);

    for (const QDomElement &section : {m_default, m_location}) {
        QMap<QString, int> firstLine;
        for (const QDomElement &server : childElements(section, QStringLiteral("server"))) {
            const QString fqdn = valueOf(server.firstChildElement(QStringLiteral("fqdn")));
            if (fqdn.isEmpty())
                continue;
            if (firstLine.contains(fqdn))
                m_refusals.append({server.lineNumber(), QStringLiteral("%1: server \"%2\" is already given in line %3")
                                                            .arg(server.lineNumber()).arg(fqdn).arg(firstLine.value(fqdn))});
            else
                firstLine.insert(fqdn, server.lineNumber());
        }
    }
}

void DeploymentConfiguration::openLog(const QString &path)
{
    // The log's folder may be writable by others (/tmp): whatever they put
    // at the path beforehand (a link to a file of root's, a FIFO that would
    // block the import, a file of their own that they could read) is not
    // written to.
    const QByteArray native = QFile::encodeName(path);
    constexpr int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(native.constData(), flags);
    if (fd == -1 && errno == ENOENT)
        fd = ::open(native.constData(), flags | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (fd == -1) {
        setErrorString(errno == ELOOP ? QStringLiteral("is a symbolic link")
                                      : QStringLiteral("cannot be opened: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()
        || status.st_nlink != 1) {
        ::close(fd);
        setErrorString(QStringLiteral("is not a plain file of the importing user with one name"));
        return;
    }
    // It names the administrator and the servers: only its owner reads it,
    // also when an earlier run left it open to everyone.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    setFileName(path);
    if (!open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle))
        ::close(fd);
}

QString DeploymentConfiguration::nearMiss(const QString &name, const QStringList &known)
{
    QString best;
    int bestDistance = std::numeric_limits<int>::max();
    for (const QString &candidate : known) {
        const int distance = editDistance(name, candidate);
        // Short names are too close to each other for two slips to say much.
        const int allowed = candidate.size() >= 6 ? 2 : 1;
        if (distance <= allowed && distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

void DeploymentConfiguration::checkNames(const QDomElement &element, const QString &context)
{
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QString name = attributes.item(i).nodeName();
        if (name == QLatin1String("xmlns") || name.startsWith(QLatin1String("xmlns:"))
            || name.startsWith(QLatin1String("xml:")))
            continue;
        const QStringList known = context == QLatin1String("location") ? LocationAttributes : QStringList();
        if (known.contains(name))
            continue;
        const QString near = nearMiss(name, known);
        warn(element, QStringLiteral("the attribute \"%1\" is not understood and is ignored%2")
                          .arg(name, near.isEmpty() ? QString() : QStringLiteral("; did you mean \"%1\"?").arg(near)));
    }

    QStringList known;
    if (context == QLatin1String("root"))
        known = RootNames;
    else if (context == QLatin1String("default") || context == QLatin1String("location"))
        known = SectionNames;
    else if (context == QLatin1String("proxy"))
        known = ProxyNames;
    else if (context == QLatin1String("server"))
        known = ServerNames;
    else if (context == QLatin1String("server/proxy"))
        known = ServerProxyNames;

    bool defaultSeen = false;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.tagName();
        if (known.isEmpty()) {
            warn(child, QStringLiteral("<%1> holds a value, not elements; <%2> is ignored").arg(element.tagName(), name));
            continue;
        }
        if (!known.contains(name)) {
            // The protections' near misses refuse the file instead.
            if (m_refused.contains(child))
                continue;
            const QString near = nearMiss(name, known);
            warn(child, QStringLiteral("not understood here, and ignored%1")
                            .arg(near.isEmpty() ? QString() : QStringLiteral("; did you mean <%1>?").arg(near)));
            continue;
        }
        if (name == QLatin1String("log") && context == QLatin1String("location")) {
            warn(child, QStringLiteral("the import log is named in <default> only; this one is ignored"));
            continue;
        }
        if (name == QLatin1String("default")) {
            if (defaultSeen) {
                warn(child, QStringLiteral("only the first <default> counts; this one is ignored"));
                continue;
            }
            defaultSeen = true;
        }
        QString childContext;
        if (RootNames.contains(name) && context == QLatin1String("root"))
            childContext = name;
        else if (name == QLatin1String("proxy"))
            childContext = context == QLatin1String("server") ? QStringLiteral("server/proxy") : QStringLiteral("proxy");
        else if (name == QLatin1String("server"))
            childContext = name;
        checkNames(child, childContext);
    }
}

void DeploymentConfiguration::checkProtections(const QDomElement &section,
                                                const QList<std::pair<QString, QString>> &protections,
                                                const QStringList &known)
{
    for (const auto &[name, what] : protections) {
        if (!section.firstChildElement(name).isNull())
            continue;
        for (QDomElement child = section.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            if (child.tagName() == name || known.contains(child.tagName())
                || nearMiss(child.tagName(), {name}).isEmpty())
                continue;
            const QString text = QStringLiteral("%1: <%2>: not understood; did you mean <%3>? Taken as absent, it "
                                                "would change the %4, so nothing is imported")
                                     .arg(child.lineNumber()).arg(child.tagName(), name, what);
            m_refusals.append({child.lineNumber(), text});
            m_refused.append(child);
            log(QStringLiteral("Refused: %1").arg(text));
        }
    }
}

QDomElement DeploymentConfiguration::chooseLocation(const MachineIdentity &machine)
{
    const auto locations = childElements(m_document.documentElement(), QStringLiteral("location"));
    for (const QDomElement &location : locations) {
        QString matched;
        const QString ip = location.attribute(QStringLiteral("ip"));
        const QString mac = location.attribute(QStringLiteral("mac"));
        const QString host = location.attribute(QStringLiteral("host"));
        if (location.hasAttribute(QStringLiteral("ip")) && machine.ipAddresses.contains(ip))
            matched = ip;
        else if (location.hasAttribute(QStringLiteral("mac")) && machine.hardwareAddresses.contains(mac))
            matched = mac;
        else if (location.hasAttribute(QStringLiteral("host")) && host == machine.hostName)
            matched = host;
        else
            continue;
        log(QStringLiteral("Location is %1").arg(matched));
        return location;
    }
    log(QStringLiteral("No location found, using default settings."));
    return QDomElement();
}

QDomElement DeploymentConfiguration::lookup(const QDomElement &primary, const QDomElement &fallback,
                                            const QString &fallbackLabel, const QString &name)
{
    QDomElement found = primary.firstChildElement(name);
    bool fromFallback = false;
    if (found.isNull()) {
        const QDomElement other = fallback.firstChildElement(name);
        if (!other.isNull()) {
            found = other;
            fromFallback = true;
        }
    }
    log(QStringLiteral("Element %1(%2).%3 = %4")
            .arg(fallbackLabel,
                 fromFallback ? QStringLiteral("default") : QStringLiteral("location"), name,
                 // A section is named, never its text: that would run its
                 // children together, passwords included.
                 hasChildElements(found) ? QStringLiteral("<\u2026>") : loggedValue(name, valueOf(found))));
    return found;
}

QString DeploymentConfiguration::valueOf(const QDomElement &element)
{
    const QString text = element.text();
    return isSecret(element.tagName()) ? text : text.trimmed();
}

void DeploymentConfiguration::warn(const QDomElement &element, const QString &message)
{
    const QString warning = QStringLiteral("%1: <%2>: %3").arg(element.lineNumber()).arg(element.tagName(), message);
    m_warnings.append({element.lineNumber(), warning});
    log(QStringLiteral("Warning: line %1").arg(warning));
}

QStringList DeploymentConfiguration::sorted(QList<Finding> findings)
{
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding &a, const Finding &b) { return a.line < b.line; });
    QStringList result;
    for (const Finding &finding : findings) {
        if (!result.contains(finding.text))
            result.append(finding.text);
    }
    return result;
}

QStringList DeploymentConfiguration::warnings() const
{
    return sorted(m_warnings);
}

QStringList DeploymentConfiguration::refusals() const
{
    return sorted(m_refusals);
}

int DeploymentConfiguration::port(const QDomElement &element, const QString &fallbackText)
{
    const QString text = valueOf(element);
    if (text.isEmpty())
        return -1;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok && value >= 1 && value <= 65535)
        return value;
    warn(element, QStringLiteral("\"%1\" is not a port from 1 to 65535; %2").arg(text, fallbackText));
    return -1;
}

bool DeploymentConfiguration::eventLogEnabled()
{
    const QDomElement found = element(QStringLiteral("eventLogEnabled"));
    const QString text = valueOf(found).toLower();
    if (!found.isNull() && text != QLatin1String("true") && text != QLatin1String("false"))
        warn(found, QStringLiteral("\"%1\" is neither true nor false; the event log is switched off")
                        .arg(valueOf(found)));
    return text == QLatin1String("true");
}

QDomElement DeploymentConfiguration::element(const QString &name)
{
    return lookup(m_location, m_default, QString(), name);
}

QNetworkProxy DeploymentConfiguration::proxy()
{
    const QDomElement primary = m_location.firstChildElement(QStringLiteral("proxy"));
    const QDomElement fallback = m_default.firstChildElement(QStringLiteral("proxy"));
    const QString label = QStringLiteral("proxy");

    QNetworkProxy result;
    const QDomElement typeElement = lookup(primary, fallback, label, QStringLiteral("type"));
    const QString type = typeElement.text().simplified().toLower();
    if (type == QLatin1String("http"))
        result.setType(QNetworkProxy::HttpProxy);
    else if (type == QLatin1String("socks5"))
        result.setType(QNetworkProxy::Socks5Proxy);
    else if (!type.isEmpty())
        warn(typeElement, QStringLiteral("\"%1\" is neither http nor socks5; no proxy type is set").arg(type));
    const QDomElement host = lookup(primary, fallback, label, QStringLiteral("host"));
    if (!valueOf(host).isEmpty() && valueOf(host).contains(QRegularExpression(QStringLiteral("\\s"))))
        warn(host, QStringLiteral("\"%1\" is not a host name; no proxy host is set").arg(valueOf(host)));
    else
        result.setHostName(valueOf(host));
    const int proxyPort = port(lookup(primary, fallback, label, QStringLiteral("port")),
                               QStringLiteral("no proxy port is set"));
    result.setPort(proxyPort == -1 ? 0 : quint16(proxyPort));
    result.setUser(valueOf(lookup(primary, fallback, label, QStringLiteral("username"))));
    result.setPassword(valueOf(lookup(primary, fallback, label, QStringLiteral("password"))));
    return result;
}

QString DeploymentConfiguration::language()
{
    return valueOf(element(QStringLiteral("language")));
}

QList<ServerConfiguration> DeploymentConfiguration::servers()
{
    // fqdn -> (the default section's element, the location's element); the
    // map also puts the servers in ascending order of their names.
    QMap<QString, std::pair<QDomElement, QDomElement>> byFqdn;
    for (const QDomElement &server : childElements(m_default, QStringLiteral("server"))) {
        const QString fqdn = valueOf(server.firstChildElement(QStringLiteral("fqdn")));
        if (fqdn.isEmpty())
            warn(server, QStringLiteral("a server without <fqdn> is left out"));
        else if (byFqdn[fqdn].first.isNull())
            byFqdn[fqdn].first = server;
    }
    for (const QDomElement &server : childElements(m_location, QStringLiteral("server"))) {
        const QString fqdn = valueOf(server.firstChildElement(QStringLiteral("fqdn")));
        if (fqdn.isEmpty())
            warn(server, QStringLiteral("a server without <fqdn> is left out"));
        else if (byFqdn[fqdn].second.isNull())
            byFqdn[fqdn].second = server;
    }

    QList<ServerConfiguration> result;
    for (auto it = byFqdn.cbegin(); it != byFqdn.cend(); ++it)
        result.append(readServer(it.key(), it->second, it->first));
    return result;
}

ServerConfiguration DeploymentConfiguration::readServer(const QString &fqdn,
                                                        const QDomElement &fromLocation,
                                                        const QDomElement &fromDefault)
{
    log(QStringLiteral("Reading server configuration for %1").arg(fqdn));
    const QString label = QStringLiteral("server");
    auto find = [&](const char *name) {
        return lookup(fromLocation, fromDefault, label, QLatin1String(name));
    };
    const QRegularExpression whiteSpace(QStringLiteral("\\s"));

    ServerConfiguration server;
    server.setTitle(valueOf(find("title")));
    server.setFqdn(fqdn);
    const QDomElement fqdnElement = (fromLocation.isNull() ? fromDefault : fromLocation)
                                        .firstChildElement(QStringLiteral("fqdn"));
    if (fqdn.contains(whiteSpace))
        warn(fqdnElement, QStringLiteral("\"%1\" is not a host name; the server cannot be reached").arg(fqdn));
    server.setRoom(valueOf(find("room")));

    const QDomElement timeout = find("timeout");
    const QString seconds = valueOf(timeout);
    bool ok = false;
    const int value = seconds.toInt(&ok);
    if (ok && value >= MinTimeoutSeconds && value <= std::numeric_limits<int>::max() / 1000) {
        server.setTimeout(value * 1000);
        if (value > MaxTimeoutSeconds)
            warn(timeout, QStringLiteral("%1 seconds are kept, but the settings dialog offers at most %2")
                              .arg(value).arg(MaxTimeoutSeconds));
    } else {
        server.setTimeout(0); // the configuration's default
        if (!seconds.isEmpty())
            warn(timeout, QStringLiteral("\"%1\" is not a number of seconds from %2; %3 seconds are used")
                              .arg(seconds).arg(MinTimeoutSeconds)
                              .arg(ServerConfiguration::DefaultTimeout / 1000));
    }

    const QDomElement proxy = find("proxy");
    if (valueOf(proxy.firstChildElement(QStringLiteral("type"))) == QLatin1String("no"))
        server.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));

    const QDomElement hostElement = find("host");
    QString host = valueOf(hostElement);
    if (!host.isEmpty()) {
        QUrl probe;
        probe.setHost(host);
        if (host.contains(whiteSpace) || probe.host().isEmpty()) {
            warn(hostElement, QStringLiteral("\"%1\" is not a host name or address; the server name is used").arg(host));
            host.clear();
        }
    }
    server.address().setHost(host);
    // No usable port leaves it unset, so the server's usual port applies.
    server.address().setPort(port(find("port"), QStringLiteral("the server's usual port is used")));
    server.setUseHostPort(!host.isEmpty());

    const QDomElement userElement = find("username");
    const QDomElement passwordElement = find("password");
    const QString userName = valueOf(userElement);
    const QString password = valueOf(passwordElement);
    if (userName.size() > MaxCredentialLength)
        warn(userElement, QStringLiteral("the login is longer than the %1 characters the settings dialog can show")
                              .arg(MaxCredentialLength));
    if (password.size() > MaxCredentialLength)
        warn(passwordElement, QStringLiteral("the password is longer than the %1 characters the settings dialog can show")
                                  .arg(MaxCredentialLength));
    server.address().setUserName(userName);
    server.address().setPassword(password);
    server.setUseUserInfo(!userName.isEmpty());
    return server;
}

QString DeploymentConfiguration::loggedValue(const QString &name, const QString &text)
{
    // settingsPassword, and the password of the proxy and of each server;
    // anything else named like a password is masked all the same.
    const bool secret = name.contains(QLatin1String("pass"), Qt::CaseInsensitive);
    if (secret && !text.isEmpty())
        return QStringLiteral("********");
    return text;
}

QString DeploymentConfiguration::escaped(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            result += QLatin1String("\\\\");
            break;
        case '\n':
            result += QLatin1String("\\n");
            break;
        case '\r':
            result += QLatin1String("\\r");
            break;
        case '\t':
            result += QLatin1String("\\t");
            break;
        default:
            if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
                || c == QChar::ParagraphSeparator)
                result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                result += c;
        }
    }
    return result;
}

void DeploymentConfiguration::log(const QString &message)
{
    if (!isOpen())
        return;
    const QString line = QStringLiteral("%1 %2\n").arg(
        QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")), escaped(message));
    write(line.toUtf8());
    flush();
}
