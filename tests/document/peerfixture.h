#pragma once
// A logged-in connection to a scripted test peer, for the document and
// basket tests that check the exact requests on the wire.

#include "testpeer.h"

#include "config/serverconfiguration.h"
#include "connection/connection.h"
#include "remoting/request.h"

#include <QSharedPointer>
#include <QSignalSpy>

struct PeerFixture
{
    TestPeer peer;
    QSharedPointer<Connection> connection;

    PeerFixture()
    {
        peer.reply(QStringLiteral("User"), QStringLiteral("checkVersion"), true);
        peer.reply(QStringLiteral("User"), QStringLiteral("auth"),
                   QVariantMap{{QStringLiteral("printDelegated"), false}});
        QUrl address = peer.url();
        address.setUserName(QStringLiteral("reader"));
        address.setPassword(QStringLiteral("secret"));
        connection.reset(new Connection(ServerConfiguration(address)), &QObject::deleteLater);
        // The connection's state machine starts from the event loop; a
        // request sent before it runs would find no machine to wake.
        QSignalSpy closed(connection.data(), &Connection::closed);
        closed.wait(5000);
    }

    QUrl documentUrl(const QString &pathAndQuery = QStringLiteral("/books/sample.pdf?version=2")) const
    {
        return peer.url().resolved(QUrl(pathAndQuery));
    }

    // Calls of one "Service.method" that reached the peer, in arrival order.
    QList<TestPeer::Received> calls(const QString &call) const
    {
        QList<TestPeer::Received> out;
        for (const TestPeer::Received &r : peer.requests())
            if (r.call() == call)
                out.append(r);
        return out;
    }

    QVariantList arguments(const QString &call, int index = 0) const
    {
        return calls(call).value(index).request.arguments();
    }

    // Sends an ordinary request and waits for its answer. Anything queued
    // before it (urgent or ordinary) has reached the peer by then, so a test
    // can tell that a request was not sent.
    bool settle()
    {
        auto *ping = new Remoting::Request;
        ping->setService(QStringLiteral("Test"));
        ping->setMethod(QStringLiteral("ping"));
        QSignalSpy finished(ping, qOverload<>(&Remoting::Request::finished));
        connection->sendRequest(ping);
        const bool answered = finished.count() > 0 || finished.wait(10000);
        delete ping;
        return answered;
    }
};
