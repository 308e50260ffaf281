#pragma once
// Hands out one shared connection per server, so every document of a server
// uses the same channels and login, and wires each new connection to the
// application-wide handlers.

#include "config/serverconfiguration.h"

#include <QList>
#include <QObject>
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

Q_SIGNALS:
    void connectionCreated(Connection *connection);

private:
    void wire(Connection *connection);

    QList<QWeakPointer<Connection>> m_connections;
};
