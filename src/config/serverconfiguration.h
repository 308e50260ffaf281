#pragma once
// Describes one configured document server and works out the address and
// login a connection to it uses.

#include <QMetaType>
#include <QNetworkProxy>
#include <QSharedDataPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QDataStream;
class QSettings;
class ServerConfigurationData;

// What tells one server from another wherever something is kept for a
// server (credentials, and what a launch file asks for): its name, reading
// room, the host and port connected to, and whether a proxy is in between.
struct ServerIdentity
{
    QString fqdn;
    QString room;
    QString host;
    int port = -1;
    int proxyType = QNetworkProxy::DefaultProxy;

    bool operator==(const ServerIdentity &other) const
    {
        return fqdn == other.fqdn && room == other.room && host == other.host && port == other.port
               && proxyType == other.proxyType;
    }
    bool operator!=(const ServerIdentity &other) const { return !(*this == other); }
};

class ServerConfiguration
{
public:
    ServerConfiguration();
    // A server given by a document address: its host and port are used as
    // they are, and its credentials when it carries any.
    explicit ServerConfiguration(const QUrl &url);
    ServerConfiguration(const ServerConfiguration &other);
    ServerConfiguration &operator=(const ServerConfiguration &other);
    ~ServerConfiguration();

    static constexpr int DefaultTimeout = 15000;
    static constexpr int DefaultPort = 8080;

    QString title() const;
    void setTitle(const QString &title);
    QString fqdn() const;
    void setFqdn(const QString &fqdn);
    QString room() const;
    void setRoom(const QString &room);
    int timeout() const;
    // Values below one second are taken for a mistake and replaced by the default.
    void setTimeout(int milliseconds);
    bool useHostPort() const;
    void setUseHostPort(bool use);
    bool useUserInfo() const;
    void setUseUserInfo(bool use);
    QNetworkProxy proxy() const;
    void setProxy(const QNetworkProxy &proxy);

    // Explicit host, port and stored credentials; the non-const form detaches.
    const QUrl &address() const;
    QUrl &address();

    // Where the secret store keeps the password when it was left there on
    // loading (address() then has none) and the login and host are still
    // those it was kept for; empty otherwise. Whoever needs the password
    // reads it from there, asynchronously.
    QString passwordKey() const;

    // The address a connection actually uses.
    QUrl url() const;
    // The server as credentials are kept for it: a change of any part makes
    // it another server, which the stored credentials do not follow.
    ServerIdentity identity() const;

    // Whether a login or password is stored for this server, in the
    // settings or the secret store, machine-wide or the reader's.
    bool hasStoredCredentials() const;
    // Forgets every credential of this server; the next save removes them
    // from both stores and the secret store.
    void dropCredentials();
    // A login found at this server's place without the mark of the server
    // it was written for (an earlier version's): it is never sent by
    // itself, only offered when the server asks for a login. Empty when
    // there is none.
    QString unconfirmedLogin() const;
    bool isComplete() const;

    bool operator==(const ServerConfiguration &other) const;
    bool operator!=(const ServerConfiguration &other) const { return !(*this == other); }
    // Whether both would log in to the same server the same way, so that one
    // connection can serve both.
    bool sameServer(const ServerConfiguration &other) const;
    bool matchesHost(const QUrl &url) const;
    // Whether a document address names this very server: its host, and its
    // port (8080 when it names none) the one connected to. An address
    // without a host names the server it is opened on.
    bool matchesAddress(const QUrl &url) const;
    // Takes host, port and credentials from a document address. Stored
    // credentials do not follow to another host or port: when the address
    // makes this another server, they are forgotten (the address's own, if
    // any, are taken).
    void mergeUrl(const QUrl &url);

    // Read or write at the current array position of two open stores. When
    // both are the same store (machine-wide install) everything goes there.
    // Neither waits for the secret store: a password kept there is not read,
    // and one handed to it stays recorded as kept there unless it refuses.
    void load(QSettings &machine, QSettings &user);
    // With previous (what was loaded from this position before), only the
    // keys whose values differ from previous's are written, so that what
    // another viewer saved meanwhile to the other keys stays.
    void save(QSettings &machine, QSettings &user, const ServerConfiguration *previous = nullptr) const;

private:
    // The keys save writes at its position, a null value for a key it removes.
    QVariantMap machineKeys(bool oneStore) const;
    QVariantMap userKeys() const;
    bool inheritsPassword() const;

    friend QDataStream &operator>>(QDataStream &in, ServerConfiguration &configuration);
    QSharedDataPointer<ServerConfigurationData> d;
};

QDataStream &operator<<(QDataStream &out, const ServerConfiguration &configuration);
QDataStream &operator>>(QDataStream &in, ServerConfiguration &configuration);

Q_DECLARE_METATYPE(ServerConfiguration)
