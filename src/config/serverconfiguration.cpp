#include "config/serverconfiguration.h"

#include "config/secretstore.h"

#include <QDataStream>
#include <QSettings>

class ServerConfigurationData : public QSharedData
{
public:
    QString title;
    QString fqdn;
    QString room;
    QUrl address;
    int timeout = ServerConfiguration::DefaultTimeout;
    bool useHostPort = false;
    bool useUserInfo = false;
    QNetworkProxy proxy{QNetworkProxy::DefaultProxy};
    QString passwordKey;
    // The login and host the kept password belongs to.
    QString passwordOwner;
};

namespace {

const QString PasswordKey = QStringLiteral("Password");
// Set beside an emptied Password when the password went to the secret store.
const QString PasswordStoredKey = QStringLiteral("PasswordStored");

// Whether the per-user store itself (not its machine-wide fallback) holds key.
bool ownValue(QSettings &user, const QString &key, QVariant *value)
{
    const bool fallbacks = user.fallbacksEnabled();
    user.setFallbacksEnabled(false);
    const bool found = user.contains(key);
    if (found && value)
        *value = user.value(key);
    user.setFallbacksEnabled(fallbacks);
    return found;
}

// Records the outcome of handing a password to the secret store at a
// position of the per-user store, once the answer comes. The store is opened
// afresh: the one the caller had may be long gone.
void settleStoredPassword(const QString &file, QSettings::Format format, const QString &group,
                          const QString &userName, const QString &plain, bool stored)
{
    QSettings user(file, format);
    user.beginGroup(group);
    if (user.value(QStringLiteral("UserName")).toString() != userName)
        return; // the position holds another login by now
    QVariant value;
    if (stored) {
        // An old plain password leaves the file only once the store has it.
        if (!plain.isEmpty() && ownValue(user, PasswordKey, &value) && value.toString() == plain) {
            user.setValue(PasswordKey, QString());
            user.setValue(PasswordStoredKey, true);
        }
    } else if (plain.isEmpty()) {
        // Refused: nothing is kept, and the reader is asked at login.
        user.remove(PasswordStoredKey);
    }
}

// Hands an old plain password at the current position of user to the secret
// store; it leaves the settings file only once the store has taken it.
void moveToSecretStore(const QSettings &user, const QString &key, const QString &userName, const QString &password)
{
    const QString file = user.fileName();
    const QSettings::Format format = user.format();
    const QString group = user.group();
    SecretStore::write(key, password, nullptr, [=](bool stored) {
        if (stored)
            settleStoredPassword(file, format, group, userName, password, true);
    });
}

} // namespace

ServerConfiguration::ServerConfiguration()
    : d(new ServerConfigurationData)
{
}

ServerConfiguration::ServerConfiguration(const QUrl &url)
    : d(new ServerConfigurationData)
{
    d->fqdn = url.host();
    d->address = url;
    d->useHostPort = true;
    d->useUserInfo = !url.userInfo().isEmpty();
}

ServerConfiguration::ServerConfiguration(const ServerConfiguration &other) = default;
ServerConfiguration &ServerConfiguration::operator=(const ServerConfiguration &other) = default;
ServerConfiguration::~ServerConfiguration() = default;

QString ServerConfiguration::title() const { return d->title; }
void ServerConfiguration::setTitle(const QString &title) { d->title = title; }
QString ServerConfiguration::fqdn() const { return d->fqdn; }
void ServerConfiguration::setFqdn(const QString &fqdn) { d->fqdn = fqdn; }
QString ServerConfiguration::room() const { return d->room; }
void ServerConfiguration::setRoom(const QString &room) { d->room = room; }
int ServerConfiguration::timeout() const { return d->timeout; }
bool ServerConfiguration::useHostPort() const { return d->useHostPort; }
void ServerConfiguration::setUseHostPort(bool use) { d->useHostPort = use; }
bool ServerConfiguration::useUserInfo() const { return d->useUserInfo; }
void ServerConfiguration::setUseUserInfo(bool use) { d->useUserInfo = use; }
QNetworkProxy ServerConfiguration::proxy() const { return d->proxy; }
void ServerConfiguration::setProxy(const QNetworkProxy &proxy) { d->proxy = proxy; }
QString ServerConfiguration::passwordKey() const
{
    // Another login or host typed in since loading has no password kept.
    if (d->passwordOwner != QStringLiteral("%1@%2").arg(d->address.userName(), d->fqdn))
        return QString();
    return d->passwordKey;
}
const QUrl &ServerConfiguration::address() const { return d->address; }
QUrl &ServerConfiguration::address() { return d->address; }

void ServerConfiguration::setTimeout(int milliseconds)
{
    d->timeout = milliseconds < 1000 ? DefaultTimeout : milliseconds;
}

QUrl ServerConfiguration::url() const
{
    QUrl result;
    result.setScheme(QStringLiteral("http"));
    if (d->useHostPort) {
        const QString host = d->address.host();
        result.setHost(host.isEmpty() ? d->fqdn.trimmed() : host);
        result.setPort(d->address.port());
    } else {
        result.setHost(d->fqdn.trimmed());
    }
    if (d->useUserInfo) {
        const QString userName = d->address.userName();
        // The server expects the reading room as part of the login.
        if (!userName.isEmpty() && !userName.contains(QLatin1Char('@')))
            result.setUserName(QStringLiteral("%1@%2").arg(userName, d->room));
        else
            result.setUserName(userName);
        result.setPassword(d->address.password());
    }
    if (result.port() == -1)
        result.setPort(DefaultPort);
    return result;
}

bool ServerConfiguration::isComplete() const
{
    if (d->title.isEmpty() || d->fqdn.isEmpty() || d->room.isEmpty())
        return false;
    return !d->useUserInfo
           || (!d->address.userName().isEmpty()
               && (!d->address.password().isEmpty() || !passwordKey().isEmpty()));
}

bool ServerConfiguration::operator==(const ServerConfiguration &other) const
{
    if (d == other.d)
        return true;
    return d->title == other.d->title && d->fqdn == other.d->fqdn && d->room == other.d->room
           && d->address == other.d->address && d->timeout == other.d->timeout
           && d->useHostPort == other.d->useHostPort && d->useUserInfo == other.d->useUserInfo
           && d->proxy == other.d->proxy;
}

bool ServerConfiguration::sameServer(const ServerConfiguration &other) const
{
    return d->fqdn == other.d->fqdn && d->room == other.d->room
           && url().authority() == other.url().authority() && d->proxy == other.d->proxy;
}

bool ServerConfiguration::matchesHost(const QUrl &url) const
{
    if (d->fqdn.isEmpty())
        return false;
    if (url.host().isEmpty())
        return true;
    return url.host() == d->fqdn.trimmed().toLower();
}

void ServerConfiguration::mergeUrl(const QUrl &url)
{
    if (!d->useHostPort && !url.host().isEmpty()) {
        d->useHostPort = true;
        d->address.setHost(url.host());
        d->address.setPort(url.port());
    }
    if (!url.userInfo().isEmpty()) {
        d->useUserInfo = true;
        d->address.setUserName(url.userName());
        d->address.setPassword(url.password());
    }
}

void ServerConfiguration::load(QSettings &machine, QSettings &user)
{
    d->title = machine.value(QStringLiteral("Title")).toString();
    d->fqdn = machine.value(QStringLiteral("Fqdn")).toString();
    d->room = machine.value(QStringLiteral("Room")).toString();
    d->address = QUrl();
    d->address.setHost(machine.value(QStringLiteral("Host")).toString());
    d->address.setPort(machine.value(QStringLiteral("Port"), -1).toInt());
    d->useHostPort = machine.value(QStringLiteral("UseHostPort"), false).toBool();
    d->useUserInfo = user.value(QStringLiteral("UseUserInfo"), false).toBool();
    // Stored as read: a missing value means no time limit.
    d->timeout = machine.value(QStringLiteral("Timeout"), 0).toInt();
    d->proxy = QNetworkProxy(QNetworkProxy::ProxyType(
        machine.value(QStringLiteral("Proxy/Type"), int(QNetworkProxy::DefaultProxy)).toInt()));

    const QString userName = user.value(QStringLiteral("UserName")).toString();
    d->address.setUserName(userName);

    d->passwordKey.clear();
    d->passwordOwner.clear();
    QString password;
    if (&machine == &user) {
        password = machine.value(PasswordKey).toString();
    } else {
        const QString key = SecretStore::serverKey(user.group(), userName, d->fqdn);
        QVariant plain;
        if (user.value(PasswordStoredKey, false).toBool()) {
            // Read when a login needs it, so that reading the settings never
            // waits for the secret service.
            d->passwordKey = key;
            d->passwordOwner = QStringLiteral("%1@%2").arg(userName, d->fqdn);
        } else if (ownValue(user, PasswordKey, &plain) && !plain.toString().isEmpty()) {
            // Written in plain text by an earlier version: it moves out of the
            // settings file once a secret store has taken it, and stays until then.
            password = plain.toString();
            moveToSecretStore(user, key, userName, password);
        } else {
            // Machine-wide credentials from a deployment, read through the fallback.
            password = user.value(PasswordKey).toString();
        }
    }
    d->address.setPassword(password);
}

void ServerConfiguration::save(QSettings &machine, QSettings &user) const
{
    const QString password = d->address.password();
    const bool oneStore = &machine == &user;

    // The secret this position held before, filed under its old login and host.
    QString previousKey;
    QVariant marker;
    if (!oneStore && ownValue(user, PasswordStoredKey, &marker) && marker.toBool())
        previousKey = SecretStore::serverKey(user.group(),
                                             user.value(QStringLiteral("UserName")).toString(),
                                             machine.value(QStringLiteral("Fqdn")).toString());

    machine.setValue(QStringLiteral("Title"), d->title);
    machine.setValue(QStringLiteral("Fqdn"), d->fqdn);
    machine.setValue(QStringLiteral("Room"), d->room);
    machine.setValue(QStringLiteral("UseHostPort"), d->useHostPort);
    machine.setValue(QStringLiteral("Host"), d->address.host());
    machine.setValue(QStringLiteral("Port"), d->address.port());
    machine.setValue(QStringLiteral("Timeout"), d->timeout);
    machine.setValue(QStringLiteral("Proxy/Type"), int(d->proxy.type()));
    user.setValue(QStringLiteral("UseUserInfo"), d->useUserInfo);
    user.setValue(QStringLiteral("UserName"), d->address.userName());

    if (oneStore) {
        // An administrator's machine-wide install: kept where it was put.
        user.setValue(PasswordKey, password);
        user.remove(PasswordStoredKey);
        return;
    }

    const QString userName = d->address.userName();
    const QString key = SecretStore::serverKey(user.group(), userName, d->fqdn);
    if (!previousKey.isEmpty() && previousKey != key)
        SecretStore::remove(previousKey);

    QVariant plain;
    if (!password.isEmpty() && previousKey.isEmpty() && ownValue(user, PasswordKey, &plain)
        && plain.toString() == password) {
        // The plain password of an earlier version, unchanged: it stays in
        // the file until a secret store has taken it.
        moveToSecretStore(user, key, userName, password);
        return;
    }
    if (!password.isEmpty()) {
        // Recorded as kept at once; a refusal, whenever it comes, takes the
        // mark back, so the reader is asked at the next login.
        user.setValue(PasswordKey, QString());
        user.setValue(PasswordStoredKey, true);
        const QString file = user.fileName();
        const QSettings::Format format = user.format();
        const QString group = user.group();
        SecretStore::write(key, password, nullptr, [=](bool stored) {
            if (!stored)
                settleStoredPassword(file, format, group, userName, QString(), false);
        });
        return;
    }
    if (!passwordKey().isEmpty()) {
        // Loaded without its password, which stays where it is kept (the
        // settings store carries it over when the server changed places).
        user.setValue(PasswordKey, QString());
        user.setValue(PasswordStoredKey, true);
        return;
    }
    if (!previousKey.isEmpty() && previousKey == key)
        SecretStore::remove(key);
    user.remove(PasswordStoredKey);
    user.setValue(PasswordKey, QString());
}

QDataStream &operator<<(QDataStream &out, const ServerConfiguration &configuration)
{
    out << configuration.title() << configuration.fqdn() << configuration.room()
        << configuration.address() << qint32(configuration.timeout())
        << configuration.useHostPort() << configuration.useUserInfo()
        << qint32(configuration.proxy().type());
    return out;
}

QDataStream &operator>>(QDataStream &in, ServerConfiguration &configuration)
{
    ServerConfigurationData &d = *configuration.d;
    qint32 timeout = 0;
    qint32 proxyType = 0;
    in >> d.title >> d.fqdn >> d.room >> d.address >> timeout >> d.useHostPort >> d.useUserInfo
        >> proxyType;
    d.timeout = timeout;
    d.proxy.setType(QNetworkProxy::ProxyType(proxyType));
    return in;
}
