#pragma once
// Hands out one shared connection per server, so every document of a server
// uses the same channels and login, and wires each new connection to the
// application-wide handlers.

#include "config/serverconfiguration.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QWeakPointer>

class Connection;

class ConnectionManager : public QObject
{
    Q_OBJECT
public:
    // The parent receives the connections' messages: it must offer the slots
    // showError(QString), proposeUpdates() and authenticate(QAuthenticator*)
    // (the application object does).
    explicit ConnectionManager(QObject *parent = nullptr);

    QSharedPointer<Connection> connection(const ServerConfiguration &configuration);

    // How long a connection nobody holds any more stays to deliver its
    // access registrations before it gives the rest up as undelivered.
    static constexpr int RegistrationGrace = 3000;
    // At quitting: runs the event loop until every connection let go has
    // delivered its registrations or msecs have passed, then gives up what
    // is left (undelivered) and deletes those connections.
    void finishRegistrations(int msecs = RegistrationGrace);

Q_SIGNALS:
    void connectionCreated(Connection *connection);

private:
    void wire(Connection *connection);
    // The shared pointers' deleter: a connection with registrations still
    // to deliver stays a little longer.
    void retire(Connection *connection);

    QList<QWeakPointer<Connection>> m_connections;
    QList<QPointer<Connection>> m_retiring;
};
