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

// Whether the credentials that store itself keeps at its current position
// were written for the server fqdn/room. Credentials written before the owner
// was recorded belong to whichever server is at their position.
// (The machine-wide store's own fallbacks are machine-wide too; the per-user
// store's fallback is the machine-wide store, which is not the reader's.)
bool storeValue(QSettings &store, bool perUser, const QString &key, QVariant *value)
{
    if (perUser)
        return ownValue(store, key, value);
    if (!store.contains(key))
        return false;
    *value = store.value(key);
    return true;
}

bool ownedBy(QSettings &store, bool perUser, const QString &fqdn, const QString &room)
{
    QVariant ownerFqdn;
    if (!storeValue(store, perUser, OwnerFqdnKey, &ownerFqdn))
        return true;
    QVariant ownerRoom;
    storeValue(store, perUser, OwnerRoomKey, &ownerRoom);
    return ownerFqdn.toString() == fqdn && ownerRoom.toString() == room;
}

void markOwner(QSettings &store, const QString &fqdn, const QString &room)
{
    store.setValue(OwnerFqdnKey, fqdn);
    store.setValue(OwnerRoomKey, room);
}

void removeCredentials(QSettings &store)
{
    for (const QString &key : {UseUserInfoKey, UserNameKey, PasswordKey, PasswordStoredKey,
                               OwnerFqdnKey, OwnerRoomKey})
        store.remove(key);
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
    // Stored as read: a missing value means no time limit.
    d->timeout = machine.value(QStringLiteral("Timeout"), 0).toInt();
    d->proxy = QNetworkProxy(QNetworkProxy::ProxyType(
        machine.value(QStringLiteral("Proxy/Type"), int(QNetworkProxy::DefaultProxy)).toInt()));

    d->passwordKey.clear();
    d->passwordOwner.clear();
    d->hasMachineCredentials = false;
    d->machineUseUserInfo = false;
    d->machineUserName.clear();
    d->machinePassword.clear();

    // Machine-wide credentials count only beside the server they were
    // written for: after the list changed, another server may stand there.
    if (ownedBy(machine, false, d->fqdn, d->room)) {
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

    if (&machine != &user && ownedBy(user, true, d->fqdn, d->room)) {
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
    if (!oneStore && ownValue(user, PasswordStoredKey, &marker) && marker.toBool()) {
        QVariant oldUserName;
        if (!ownValue(user, UserNameKey, &oldUserName))
            oldUserName = machine.value(UserNameKey);
        previousKey = SecretStore::serverKey(user.group(), oldUserName.toString(),
                                             machine.value(QStringLiteral("Fqdn")).toString());
    }

    machine.setValue(QStringLiteral("Title"), d->title);
    machine.setValue(QStringLiteral("Fqdn"), d->fqdn);
    machine.setValue(QStringLiteral("Room"), d->room);
    machine.setValue(QStringLiteral("UseHostPort"), d->useHostPort);
    machine.setValue(QStringLiteral("Host"), d->address.host());
    machine.setValue(QStringLiteral("Port"), d->address.port());
    machine.setValue(QStringLiteral("Timeout"), d->timeout);
    machine.setValue(QStringLiteral("Proxy/Type"), int(d->proxy.type()));

    if (oneStore) {
        // An administrator's machine-wide install: kept where it was put,
        // marked with the server it belongs to.
        user.setValue(UseUserInfoKey, d->useUserInfo);
        user.setValue(UserNameKey, d->address.userName());
        user.setValue(PasswordKey, password);
        user.remove(PasswordStoredKey);
        markOwner(user, d->fqdn, d->room);
        return;
    }

    // Machine-wide credentials go wherever their server goes now; a server
    // that brought none leaves this position without any.
    if (d->hasMachineCredentials) {
        machine.setValue(UseUserInfoKey, d->machineUseUserInfo);
        machine.setValue(UserNameKey, d->machineUserName);
        machine.setValue(PasswordKey, d->machinePassword);
        machine.remove(PasswordStoredKey);
        markOwner(machine, d->fqdn, d->room);
    } else {
        removeCredentials(machine);
    }

    // The reader's store keeps only what differs from the machine-wide
    // credentials (none: no login, asked for at each login): an inherited
    // shared login is neither copied nor hidden.
    const bool inheritsUseUserInfo = d->useUserInfo == d->machineUseUserInfo;
    const bool inheritsUserName = d->address.userName() == d->machineUserName;
    const bool inheritsPassword = password == d->machinePassword && passwordKey().isEmpty();
    if (inheritsUseUserInfo)
        user.remove(UseUserInfoKey);
    else
        user.setValue(UseUserInfoKey, d->useUserInfo);
    if (inheritsUserName)
        user.remove(UserNameKey);
    else
        user.setValue(UserNameKey, d->address.userName());
    const bool ownCredentials = !inheritsUseUserInfo || !inheritsUserName || !inheritsPassword;
    if (ownCredentials) {
        markOwner(user, d->fqdn, d->room);
    } else {
        user.remove(OwnerFqdnKey);
        user.remove(OwnerRoomKey);
    }

    const QString userName = d->address.userName();
    const QString key = SecretStore::serverKey(user.group(), userName, d->fqdn);
    if (!previousKey.isEmpty() && previousKey != key)
        SecretStore::remove(previousKey);

    if (inheritsPassword) {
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
