#include "config/deploymentconfiguration.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHostInfo>
#include <QMap>
#include <QNetworkInterface>

#include <limits>
#include <utility>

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
    }
    m_default = m_document.documentElement().firstChildElement(QStringLiteral("default"));

    const QString logFile = lookup(QDomElement(), m_default, QString(), QStringLiteral("log")).text();
    if (!logFile.isEmpty()) {
        setFileName(logFile);
        // The log names the administrator and the servers: only its owner
        // reads it, also when an earlier run left it open to everyone.
        const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, ownerOnly)
            && QFileInfo(logFile).isFile())
            setPermissions(ownerOnly);
    }
    log(QStringLiteral("---------------------------"));
    log(QStringLiteral("Starting new installation"));
    m_location = chooseLocation(machine);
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
                 loggedValue(name, found.text())));
    return found;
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
    const QString type =
        lookup(primary, fallback, label, QStringLiteral("type")).text().simplified().toLower();
    if (type == QLatin1String("http"))
        result.setType(QNetworkProxy::HttpProxy);
    else if (type == QLatin1String("socks5"))
        result.setType(QNetworkProxy::Socks5Proxy);
    result.setHostName(lookup(primary, fallback, label, QStringLiteral("host")).text());
    result.setPort(lookup(primary, fallback, label, QStringLiteral("port")).text().toUShort());
    result.setUser(lookup(primary, fallback, label, QStringLiteral("username")).text());
    result.setPassword(lookup(primary, fallback, label, QStringLiteral("password")).text());
    return result;
}

QString DeploymentConfiguration::language()
{
    return element(QStringLiteral("language")).text();
}

QList<ServerConfiguration> DeploymentConfiguration::servers()
{
    // fqdn -> (the default section's element, the location's element); the
    // map also puts the servers in ascending order of their names.
    QMap<QString, std::pair<QDomElement, QDomElement>> byFqdn;
    for (const QDomElement &server : childElements(m_default, QStringLiteral("server"))) {
        const QString fqdn = server.firstChildElement(QStringLiteral("fqdn")).text();
        if (!fqdn.isEmpty() && byFqdn[fqdn].first.isNull())
            byFqdn[fqdn].first = server;
    }
    for (const QDomElement &server : childElements(m_location, QStringLiteral("server"))) {
        const QString fqdn = server.firstChildElement(QStringLiteral("fqdn")).text();
        if (!fqdn.isEmpty() && byFqdn[fqdn].second.isNull())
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
    auto text = [&](const char *name) {
        return lookup(fromLocation, fromDefault, label, QLatin1String(name)).text();
    };

    ServerConfiguration server;
    server.setTitle(text("title"));
    server.setFqdn(fqdn);
    server.setRoom(text("room"));
    // Seconds in the file; a value too large for milliseconds counts as
    // missing rather than wrapping round to a negative time.
    const int seconds = text("timeout").toInt();
    server.setTimeout(seconds > 0 && seconds <= std::numeric_limits<int>::max() / 1000 ? seconds * 1000 : 0);

    const QDomElement proxy = lookup(fromLocation, fromDefault, label, QStringLiteral("proxy"));
    if (proxy.firstChildElement(QStringLiteral("type")).text() == QLatin1String("no"))
        server.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));

    const QString host = text("host");
    bool portValid = false;
    const uint port = text("port").toUInt(&portValid);
    server.address().setHost(host);
    // No usable port leaves it unset, so the server's usual port applies.
    server.address().setPort(portValid && port <= 65535 ? int(port) : -1);
    server.setUseHostPort(!host.isEmpty());

    const QString userName = text("username");
    server.address().setUserName(userName);
    server.address().setPassword(text("password"));
    server.setUseUserInfo(!userName.isEmpty());
    return server;
}

QString DeploymentConfiguration::loggedValue(const QString &name, const QString &text)
{
    // settingsPassword, and the password of the proxy and of each server.
    const bool secret = name == QLatin1String("password") || name == QLatin1String("settingsPassword");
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
