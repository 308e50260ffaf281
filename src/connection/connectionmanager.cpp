#include "connection/connectionmanager.h"

#include "connection/connection.h"
#include "connection/outbox.h"
#include "connection/registrar.h"

#include <QEventLoop>
#include <QTimer>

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
    created->setOutbox(m_outbox);
    Q_EMIT connectionCreated(created);
    // Deleted through the event loop: the last holder may let go inside one of
    // the connection's own signals.
    // A holder may outlive the manager; its connection then simply goes.
    QPointer<ConnectionManager> manager(this);
    QSharedPointer<Connection> shared(created, [manager](Connection *connection) {
        if (manager)
            manager->retire(connection);
        else
            connection->deleteLater();
    });
    m_connections.append(shared);
    return shared;
}

void ConnectionManager::retire(Connection *connection)
{
    if (connection->registrar()->isEmpty()) {
        connection->deleteLater();
        return;
    }
    // A document closed right after a page was shown still has that page's
    // registration on its way.
    m_retiring.append(connection);
    connect(connection->registrar(), &Registrar::drained, connection, &QObject::deleteLater);
    QTimer::singleShot(RegistrationGrace, connection, &QObject::deleteLater);
}

void ConnectionManager::finishRegistrations(int msecs)
{
    m_retiring.removeAll(nullptr);
    QList<QPointer<Connection>> all = m_retiring;
    for (const QWeakPointer<Connection> &weak : std::as_const(m_connections)) {
        if (const QSharedPointer<Connection> held = weak.toStrongRef())
            all.append(held.data());
    }
    // Not waiting for the reconnection pause: the reader is leaving.
    for (const QPointer<Connection> &connection : std::as_const(all)) {
        if (connection)
            connection->deliverNow();
    }
    const auto busy = [&all] {
        for (const QPointer<Connection> &connection : std::as_const(all)) {
            if (connection && !connection->registrar()->isEmpty())
                return true;
        }
        return false;
    };
    if (busy()) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        QTimer poll;
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!busy())
                loop.quit();
        });
        deadline.start(msecs);
        poll.start(20);
        loop.exec();
    }
    // Still held by someone: what they have not delivered is kept (or
    // handed out) now, while the event log can still be written.
    for (const QPointer<Connection> &connection : std::as_const(all)) {
        if (connection && !m_retiring.contains(connection))
            connection->registrar()->abandon();
    }
    const QList<QPointer<Connection>> left = std::exchange(m_retiring, {});
    for (const QPointer<Connection> &connection : left)
        delete connection.data(); // its destructor keeps or hands out what is left
}
