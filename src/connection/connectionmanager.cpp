#include "connection/connectionmanager.h"

#include "connection/connection.h"

namespace {

// The handler lives above this layer, so it is reached by signature.
void connectByName(QObject *sender, const char *signal, QObject *receiver, const char *slot,
                   Qt::ConnectionType type)
{
    if (!receiver || receiver->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(slot + 1)) < 0)
        return;
    QObject::connect(sender, signal, receiver, slot, type);
}

} // namespace

ConnectionManager::ConnectionManager(QObject *parent)
    : QObject(parent)
{
}

QSharedPointer<Connection> ConnectionManager::connection(const ServerConfiguration &configuration)
{
    m_connections.removeIf([](const QWeakPointer<Connection> &weak) { return weak.isNull(); });
    for (const QWeakPointer<Connection> &weak : std::as_const(m_connections)) {
        QSharedPointer<Connection> shared = weak.toStrongRef();
        if (shared && shared->configuration().sameServer(configuration))
            return shared;
    }

    auto *created = new Connection(configuration);
    wire(created);
    Q_EMIT connectionCreated(created);
    // Deleted through the event loop: the last holder may let go inside one of
    // the connection's own signals.
    QSharedPointer<Connection> shared(created, &QObject::deleteLater);
    m_connections.append(shared);
    return shared;
}

void ConnectionManager::wire(Connection *connection)
{
    QObject *handler = parent();
    connectByName(connection, SIGNAL(error(QString)), handler, SLOT(showError(QString)), Qt::QueuedConnection);
    connectByName(connection, SIGNAL(versionError()), handler, SLOT(proposeUpdates()), Qt::QueuedConnection);
    // Direct: the prompt must fill the authenticator before the emission returns.
    connectByName(connection, SIGNAL(authenticationRequired(QAuthenticator*)), handler,
                  SLOT(authenticate(QAuthenticator*)), Qt::DirectConnection);
}
