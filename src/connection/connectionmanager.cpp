#include "connection/connectionmanager.h"

#include "connection/connection.h"
#include "connection/outbox.h"
#include "connection/registrar.h"

#include <QEventLoop>
#include <QTimer>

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
    created->setOutbox(m_outbox);
    wire(created);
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

void ConnectionManager::wire(Connection *connection)
{
    QObject *handler = parent();
    connectByName(connection, SIGNAL(error(QString)), handler, SLOT(showError(QString)), Qt::QueuedConnection);
    connectByName(connection, SIGNAL(versionError()), handler, SLOT(proposeUpdates()), Qt::QueuedConnection);
    // Direct: the prompt must fill the authenticator before the emission returns.
    connectByName(connection, SIGNAL(authenticationRequired(QAuthenticator*)), handler,
                  SLOT(authenticate(QAuthenticator*)), Qt::DirectConnection);
    // Direct, so that the handler knows the sender; it asks the reader
    // from the event loop, once the failed attempt has wound down.
    connectByName(connection, SIGNAL(loginRefused(QString,QString)), handler,
                  SLOT(askLoginAgain(QString,QString)), Qt::DirectConnection);
    connectByName(connection, SIGNAL(unreachable(QString)), handler, SLOT(offerTryAgain(QString)),
                  Qt::DirectConnection);
    // Direct: a connection that goes writes its undelivered registrations
    // down while it still exists.
    connectByName(connection, SIGNAL(registrationUndelivered(Registration)), handler,
                  SLOT(recordUndeliveredRegistration(Registration)), Qt::DirectConnection);
    connectByName(connection, SIGNAL(registrationRefused(Registration,int,QString)), handler,
                  SLOT(recordRefusedRegistration(Registration,int,QString)), Qt::DirectConnection);
}
