#pragma once
// Hands out one shared connection per server, so every document of a server
// uses the same channels and login, and announces each new connection so
// that the application can connect to its messages.

#include "config/serverconfiguration.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QWeakPointer>

class Connection;
class Outbox;

class ConnectionManager : public QObject
{
    Q_OBJECT
public:
    // Whoever wants a connection's messages connects to them on
    // connectionCreated(), which comes before the connection can send any.
    explicit ConnectionManager(QObject *parent = nullptr);

    QSharedPointer<Connection> connection(const ServerConfiguration &configuration);

    // Where every connection made from now on keeps its registrations
    // until they are answered (not owned; none: in memory only).
    void setOutbox(Outbox *outbox) { m_outbox = outbox; }
    Outbox *outbox() const { return m_outbox; }

    // How long a connection nobody holds any more stays to deliver its
    // access registrations before it leaves the rest to the outbox (or,
    // without one, gives them up as undelivered).
    static constexpr int RegistrationGrace = 3000;
    // How long quitting tries to deliver what is pending.
    static constexpr int QuitDelivery = 2000;
    // At quitting: every connection tries to deliver what it holds at once
    // (connecting now if it must); the event loop runs until all is
    // delivered or msecs have passed. What is left stays in the outbox for
    // the next start (a registration sent but not answered is reported as
    // not confirmed); the connections let go are deleted.
    void finishRegistrations(int msecs = QuitDelivery);

Q_SIGNALS:
    void connectionCreated(Connection *connection);

private:
    // The shared pointers' deleter: a connection with registrations still
    // to deliver stays a little longer.
    void retire(Connection *connection);

    QList<QWeakPointer<Connection>> m_connections;
    QList<QPointer<Connection>> m_retiring;
    Outbox *m_outbox = nullptr;
};
