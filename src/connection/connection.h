#pragma once
// The logged-in link to one server: connects on the first request, checks the
// client version, logs the reader in, then lets requests through; requests that
// arrive earlier wait here and go out (or are cancelled) once the link is ready
// (or has failed).

#include "config/serverconfiguration.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

class QAuthenticator;
class QState;
class QStateMachine;
namespace Remoting {
class ChannelPool;
class Fault;
class Request;
}

class Connection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool established READ isEstablished WRITE setEstablished)
public:
    static constexpr qint32 ClientVersion = 13624;

    explicit Connection(const ServerConfiguration &configuration, QObject *parent = nullptr);
    ~Connection() override;

    ServerConfiguration configuration() const { return m_configuration; }
    QState *closedState() const { return m_closed; }
    QState *connectingState() const { return m_connecting; }
    QState *establishedState() const { return m_established; }

    bool printDelegated() const;
    bool isEstablished() const { return m_isEstablished; }
    void setEstablished(bool established) { m_isEstablished = established; }

    // The channel pool, for tests and for the status display.
    Remoting::ChannelPool *pool() const { return m_pool; }

Q_SIGNALS:
    void closed();
    void established();
    void authenticationRequired(QAuthenticator *authenticator);
    void authenticated(const QString &login);
    void authenticated();
    void error(const QString &message);
    void versionError();

public Q_SLOTS:
    void sendRequest(Remoting::Request *request);
    void handleFailure(Remoting::Request *request);
    void sendWaitingRequests();
    void cancelWaitingRequests();
    void sendVersionRequest();
    void sendAuthRequest();
    void processUserInformation(Remoting::Request *request);

private:
    Remoting::Request *createRequest(const QString &method);
    void reportFault(const Remoting::Fault &fault);
    // Starts reading a password that the settings left in the secret store;
    // true when sendAuthRequest is to wait for the answer.
    bool fetchStoredPassword();

    Remoting::ChannelPool *m_pool;
    ServerConfiguration m_configuration;
    QUrl m_url;
    bool m_isEstablished = false;
    bool m_connectPending = false;
    bool m_storedPasswordRead = false;
    bool m_typedCredentials = false; // m_url's user information was typed
    QVariantMap m_userInformation;
    QList<QPointer<Remoting::Request>> m_waiting;
    QStateMachine *m_machine;
    QState *m_closed;
    QState *m_connecting;
    QState *m_established;
};
