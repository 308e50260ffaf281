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
    // Machine-wide credentials this server came with (a deployment's shared
    // reading-room login). They travel with the server, not with its place.
    bool hasMachineCredentials = false;
    bool machineUseUserInfo = false;
    QString machineUserName;
    QString machinePassword;
    // The server the machine-wide credentials were loaded for.
    ServerIdentity machineOwner;
    QString unconfirmedLogin;
};

namespace {

const QString PasswordKey = QStringLiteral("Password");
// Set beside an emptied Password when the password went to the secret store.
const QString PasswordStoredKey = QStringLiteral("PasswordStored");

const QString UseUserInfoKey = QStringLiteral("UseUserInfo");
const QString UserNameKey = QStringLiteral("UserName");
// The server that credentials at an array position were written for. The
// list can be rewritten by another user or another version, so credentials
// found beside another server are not that server's.
const QString OwnerFqdnKey = QStringLiteral("CredentialsFqdn");
const QString OwnerRoomKey = QStringLiteral("CredentialsRoom");
const QString OwnerHostKey = QStringLiteral("CredentialsHost");
const QString OwnerPortKey = QStringLiteral("CredentialsPort");
const QString OwnerProxyKey = QStringLiteral("CredentialsProxy");
const QStringList OwnerKeys{OwnerFqdnKey, OwnerRoomKey, OwnerHostKey, OwnerPortKey, OwnerProxyKey};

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

// (The machine-wide store's own fallbacks are machine-wide too; the per-user
// store's fallback is the machine-wide store, which is not the reader's.)
bool storeValue(QSettings &store, bool perUser, const QString &key, QVariant *value)
{
    if (perUser)
        return ownValue(store, key, value);
    if (!store.contains(key))
        return false;
    if (value)
        *value = store.value(key);
    return true;
}

enum class Owner { Marked, Unmarked, Other };

// Whose the credentials that a store itself keeps at its current position
// are. Credentials without a complete mark (written before the mark named
// the host, port and proxy) could be anyone's: after a list was re-sorted,
// the server at their position may be another one.
Owner ownerOf(QSettings &store, bool perUser, const ServerIdentity &server)
{
    QVariant fqdn, room, host, port, proxy;
    if (!storeValue(store, perUser, OwnerFqdnKey, &fqdn))
        return Owner::Unmarked;
    storeValue(store, perUser, OwnerRoomKey, &room);
    if (fqdn.toString() != server.fqdn || room.toString() != server.room)
        return Owner::Other;
    if (!storeValue(store, perUser, OwnerHostKey, &host) || !storeValue(store, perUser, OwnerPortKey, &port)
        || !storeValue(store, perUser, OwnerProxyKey, &proxy))
        return Owner::Unmarked;
    if (host.toString() != server.host || port.toInt() != server.port || proxy.toInt() != server.proxyType)
        return Owner::Other;
    return Owner::Marked;
}

QVariantMap ownerMark(const ServerIdentity &server)
{
    return {{OwnerFqdnKey, server.fqdn}, {OwnerRoomKey, server.room}, {OwnerHostKey, server.host},
            {OwnerPortKey, server.port}, {OwnerProxyKey, server.proxyType}};
}

// Writes the keys of values into store; a null value removes its key. With
// previous values, a key whose value is the same there is left alone: it
// may hold what another viewer saved since.
void writeKeys(QSettings &store, const QVariantMap &values, const QVariantMap *previous)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (previous) {
            const QVariant before = previous->value(it.key());
            if (before.isNull() == it->isNull() && (it->isNull() || before == *it))
                continue;
        }
        if (it->isNull())
            store.remove(it.key());
        else
            store.setValue(it.key(), *it);
    }
}

// Records the outcome of handing a password to the secret store at a
// position of the per-user store, once the answer comes. The store is opened
// afresh: the one the caller had may be long gone.
void settleStoredPassword(const QString &file, QSettings::Format format, const QString &group,
                          const QString &userName, const QString &plain, bool stored)
{
    QSettings user(file, format);
    user.beginGroup(group);
    QVariant value;
    if (ownValue(user, UserNameKey, &value) && value.toString() != userName)
        return; // the position holds another login by now
    if (stored) {
        // An old plain password leaves the file only once the store has it.
        if (!plain.isEmpty() && ownValue(user, PasswordKey, &value) && value.toString() == plain) {
            user.remove(PasswordKey);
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

ServerIdentity ServerConfiguration::identity() const
{
    const QUrl effective = url();
    return {d->fqdn, d->room, effective.host(), effective.port(), int(d->proxy.type())};
}

bool ServerConfiguration::hasStoredCredentials() const
{
    return !d->address.userName().isEmpty() || !d->address.password().isEmpty() || !passwordKey().isEmpty()
           || d->hasMachineCredentials;
}

void ServerConfiguration::dropCredentials()
{
    d->useUserInfo = false;
    d->address.setUserName(QString());
    d->address.setPassword(QString());
    d->passwordKey.clear();
    d->passwordOwner.clear();
    d->hasMachineCredentials = false;
    d->machineUseUserInfo = false;
    d->machineUserName.clear();
    d->machinePassword.clear();
    d->unconfirmedLogin.clear();
}

QString ServerConfiguration::unconfirmedLogin() const
{
    return d->unconfirmedLogin;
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

bool ServerConfiguration::matchesAddress(const QUrl &url) const
{
    if (!matchesHost(url))
        return false;
    return url.host().isEmpty() || url.port(DefaultPort) == this->url().port();
}

void ServerConfiguration::mergeUrl(const QUrl &url)
{
    if (!d->useHostPort && !url.host().isEmpty()) {
        const ServerIdentity before = identity();
        d->useHostPort = true;
        d->address.setHost(url.host());
        d->address.setPort(url.port());
        // Behind a NAT or a reverse proxy another port is often another
        // machine: what was stored for this server must not reach it.
        if (identity() != before)
            dropCredentials();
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
    // Stored as read: a missing value means no time limit.
    d->timeout = machine.value(QStringLiteral("Timeout"), 0).toInt();
    d->proxy = QNetworkProxy(QNetworkProxy::ProxyType(
        machine.value(QStringLiteral("Proxy/Type"), int(QNetworkProxy::DefaultProxy)).toInt()));

    dropCredentials();
    const ServerIdentity server = identity();
    d->machineOwner = server;

    // Credentials count only beside the server they were written for: after
    // the list changed, another server may stand there. Unmarked ones offer
    // their login, never their password.
    const auto unmarked = [this](QSettings &store, bool perUser) {
        QVariant userName;
        if (d->unconfirmedLogin.isEmpty() && storeValue(store, perUser, UserNameKey, &userName))
            d->unconfirmedLogin = userName.toString();
    };

    const Owner machineOwner = ownerOf(machine, false, server);
    if (machineOwner == Owner::Marked) {
        QVariant useUserInfo, userName, password;
        const bool any = storeValue(machine, false, UseUserInfoKey, &useUserInfo)
                         | storeValue(machine, false, UserNameKey, &userName)
                         | storeValue(machine, false, PasswordKey, &password);
        if (any) {
            d->hasMachineCredentials = true;
            d->machineUseUserInfo = useUserInfo.toBool();
            d->machineUserName = userName.toString();
            d->machinePassword = password.toString();
        }
    }
    d->useUserInfo = d->machineUseUserInfo;
    d->address.setUserName(d->machineUserName);
    QString password = d->machinePassword;

    const Owner userOwner = &machine != &user ? ownerOf(user, true, server) : Owner::Other;
    if (userOwner == Owner::Marked) {
        // The reader's own values override the machine-wide ones key by key.
        QVariant value;
        if (ownValue(user, UseUserInfoKey, &value))
            d->useUserInfo = value.toBool();
        if (ownValue(user, UserNameKey, &value))
            d->address.setUserName(value.toString());
        const QString userName = d->address.userName();
        const QString key = SecretStore::serverKey(user.group(), userName, d->fqdn);
        QVariant plain;
        if (ownValue(user, PasswordStoredKey, &value) && value.toBool()) {
            // Read when a login needs it, so that reading the settings never
            // waits for the secret service.
            d->passwordKey = key;
            d->passwordOwner = QStringLiteral("%1@%2").arg(userName, d->fqdn);
            password.clear();
        } else if (ownValue(user, PasswordKey, &plain) && !plain.toString().isEmpty()) {
            // Written in plain text by an earlier version: it moves out of the
            // settings file once a secret store has taken it, and stays until then.
            password = plain.toString();
            moveToSecretStore(user, key, userName, password);
        }
        // An empty Password of its own (an earlier version wrote one on every
        // save) hides nothing: the machine-wide password still counts.
    } else if (userOwner == Owner::Unmarked) {
        unmarked(user, true);
    }
    if (machineOwner == Owner::Unmarked)
        unmarked(machine, false);
    d->address.setPassword(password);
}

namespace {

// The keys of the credentials at one position of one store.
QVariantMap credentialKeys(bool useUserInfo, const QString &userName, const QString &password,
                           const ServerIdentity &owner)
{
    QVariantMap keys = ownerMark(owner);
    keys.insert(UseUserInfoKey, useUserInfo);
    keys.insert(UserNameKey, userName);
    keys.insert(PasswordKey, password);
    keys.insert(PasswordStoredKey, QVariant());
    return keys;
}

QVariantMap noCredentialKeys()
{
    QVariantMap keys;
    for (const QString &key : OwnerKeys + QStringList{UseUserInfoKey, UserNameKey, PasswordKey, PasswordStoredKey})
        keys.insert(key, QVariant());
    return keys;
}

} // namespace

QVariantMap ServerConfiguration::machineKeys(bool oneStore) const
{
    QVariantMap keys{{QStringLiteral("Title"), d->title},
                     {QStringLiteral("Fqdn"), d->fqdn},
                     {QStringLiteral("Room"), d->room},
                     {QStringLiteral("UseHostPort"), d->useHostPort},
                     {QStringLiteral("Host"), d->address.host()},
                     {QStringLiteral("Port"), d->address.port()},
                     {QStringLiteral("Timeout"), d->timeout},
                     {QStringLiteral("Proxy/Type"), int(d->proxy.type())}};
    if (oneStore) {
        // An administrator's machine-wide install: kept where it was put,
        // marked with the server it belongs to.
        keys.insert(credentialKeys(d->useUserInfo, d->address.userName(), d->address.password(), identity()));
    } else if (d->hasMachineCredentials && d->machineOwner == identity()) {
        // Machine-wide credentials go wherever their server goes now, but
        // not to another server: a server whose name or address changed
        // is another one. One that brought none leaves none behind.
        keys.insert(credentialKeys(d->machineUseUserInfo, d->machineUserName, d->machinePassword, identity()));
    } else {
        keys.insert(noCredentialKeys());
    }
    return keys;
}

QVariantMap ServerConfiguration::userKeys() const
{
    // The reader's store keeps only what differs from the machine-wide
    // credentials (none: no login, asked for at each login): an inherited
    // shared login is neither copied nor hidden.
    // Values inherited from machine-wide credentials that no longer belong
    // to this server (machineKeys) are not the reader's either.
    const bool inheritsUseUserInfo = d->useUserInfo == d->machineUseUserInfo;
    const bool inheritsUserName = d->address.userName() == d->machineUserName;
    const bool ownCredentials = !inheritsUseUserInfo || !inheritsUserName || !inheritsPassword();
    QVariantMap keys;
    keys.insert(UseUserInfoKey, inheritsUseUserInfo ? QVariant() : QVariant(d->useUserInfo));
    keys.insert(UserNameKey, inheritsUserName ? QVariant() : QVariant(d->address.userName()));
    const QVariantMap mark = ownerMark(identity());
    for (auto it = mark.cbegin(); it != mark.cend(); ++it)
        keys.insert(it.key(), ownCredentials ? *it : QVariant());
    return keys;
}

bool ServerConfiguration::inheritsPassword() const
{
    return d->address.password() == d->machinePassword && passwordKey().isEmpty();
}

void ServerConfiguration::save(QSettings &machine, QSettings &user, const ServerConfiguration *previous) const
{
    const QString password = d->address.password();
    const bool oneStore = &machine == &user;
    if (previous && previous->d == d)
        return;

    // The secret this position held before, filed under its old login and host.
    QString previousKey;
    QVariant marker;
    if (!oneStore && ownValue(user, PasswordStoredKey, &marker) && marker.toBool()) {
        QVariant oldUserName;
        if (!ownValue(user, UserNameKey, &oldUserName))
            oldUserName = machine.value(UserNameKey);
        previousKey = SecretStore::serverKey(user.group(), oldUserName.toString(),
                                             machine.value(QStringLiteral("Fqdn")).toString());
    }

    const QVariantMap previousMachine = previous ? previous->machineKeys(oneStore) : QVariantMap();
    writeKeys(machine, machineKeys(oneStore), previous ? &previousMachine : nullptr);
    if (oneStore)
        return;
    const QVariantMap previousUser = previous ? previous->userKeys() : QVariantMap();
    writeKeys(user, userKeys(), previous ? &previousUser : nullptr);

    // The password is left alone when neither it nor where it is kept changed.
    if (previous && previous->d->address.password() == password && previous->passwordKey() == passwordKey()
        && previous->inheritsPassword() == inheritsPassword()
        && previous->d->address.userName() == d->address.userName() && previous->d->fqdn == d->fqdn)
        return;

    const QString userName = d->address.userName();
    const QString key = SecretStore::serverKey(user.group(), userName, d->fqdn);
    if (!previousKey.isEmpty() && previousKey != key)
        SecretStore::remove(previousKey);

    if (inheritsPassword()) {
        if (!previousKey.isEmpty() && previousKey == key)
            SecretStore::remove(key);
        user.remove(PasswordStoredKey);
        user.remove(PasswordKey);
        return;
    }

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
        user.remove(PasswordKey);
        user.setValue(PasswordStoredKey, true);
        const QString file = user.fileName();
        const QSettings::Format format = user.format();
        const QString group = user.group();
        SecretStore::write(key, password, nullptr, [=](bool stored) {
            if (stored)
                return;
            settleStoredPassword(file, format, group, userName, QString(), false);
            emit SecretStore::notices()->passwordRefused(key);
        });
        return;
    }
    if (!passwordKey().isEmpty()) {
        // Loaded without its password, which stays where it is kept (the
        // settings store carries it over when the server changed places).
        user.remove(PasswordKey);
        user.setValue(PasswordStoredKey, true);
        return;
    }
    if (!previousKey.isEmpty() && previousKey == key)
        SecretStore::remove(key);
    user.remove(PasswordStoredKey);
    user.remove(PasswordKey);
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
