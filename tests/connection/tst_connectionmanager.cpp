#include "connection/connection.h"
#include "connection/connectionmanager.h"
#include "testenvironment.h"

#include <QAuthenticator>
#include <QtTest>

namespace {

// Stands in for the application object: connects to each connection's
// messages as it is announced, the way the application does.
class Handler : public QObject
{
    Q_OBJECT
public:
    void attach(ConnectionManager *manager)
    {
        connect(manager, &ConnectionManager::connectionCreated, this, [this](Connection *connection) {
            connect(connection, &Connection::error, this, &Handler::showError, Qt::QueuedConnection);
            connect(connection, &Connection::versionError, this, &Handler::proposeUpdates, Qt::QueuedConnection);
            connect(connection, &Connection::authenticationRequired, this, &Handler::authenticate,
                    Qt::DirectConnection);
        });
    }

    QStringList errors;
    int updateProposals = 0;
    int prompts = 0;
public Q_SLOTS:
    void showError(const QString &text) { errors << text; }
    void proposeUpdates() { ++updateProposals; }
    void authenticate(QAuthenticator *authenticator)
    {
        ++prompts;
        authenticator->setUser(QStringLiteral("typed"));
    }
};

ServerConfiguration server(const QString &title, const QString &room, const QString &user = QString())
{
    ServerConfiguration c;
    c.setTitle(title);
    c.setFqdn(QStringLiteral("docs.library.example"));
    c.setRoom(room);
    if (!user.isEmpty()) {
        c.setUseUserInfo(true);
        c.address().setUserName(user);
        c.address().setPassword(QStringLiteral("pw"));
    }
    return c;
}

} // namespace

class tst_ConnectionManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { TestEnvironment::isolateSettings(); }

    void sharing_data()
    {
        QTest::addColumn<ServerConfiguration>("first");
        QTest::addColumn<ServerConfiguration>("second");
        QTest::addColumn<bool>("shared");
        QTest::newRow("titles differ") << server("Main", "hall") << server("Other title", "hall") << true;
        QTest::newRow("rooms differ") << server("Main", "hall") << server("Main", "annex") << false;
        QTest::newRow("stored users differ") << server("Main", "hall", "ann") << server("Main", "hall", "bob") << false;
    }
    void sharing()
    {
        QFETCH(ServerConfiguration, first);
        QFETCH(ServerConfiguration, second);
        QFETCH(bool, shared);
        Handler handler;
        auto *manager = new ConnectionManager(&handler);
        QSignalSpy created(manager, &ConnectionManager::connectionCreated);
        QSharedPointer<Connection> a = manager->connection(first);
        QSharedPointer<Connection> b = manager->connection(second);
        QCOMPARE(a == b, shared);
        QCOMPARE(created.size(), shared ? 1 : 2);
        QCOMPARE(created.first().first().value<Connection *>(), a.data());
        QVERIFY(!a->parent());
    }

    void lastHolderReleasesThroughTheEventLoop()
    {
        Handler handler;
        ConnectionManager manager(&handler);
        QSignalSpy created(&manager, &ConnectionManager::connectionCreated);
        QPointer<Connection> watched;
        {
            QSharedPointer<Connection> held = manager.connection(server("Main", "hall"));
            QSharedPointer<Connection> again = manager.connection(server("Main", "hall"));
            watched = held.data();
        }
        QVERIFY(watched); // not deleted inside the caller's stack
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!watched);
        QSharedPointer<Connection> fresh = manager.connection(server("Main", "hall"));
        QCOMPARE(created.size(), 2);
    }

    void connectionsReachTheApplicationHandlers()
    {
        Handler handler;
        ConnectionManager manager(&handler);
        handler.attach(&manager);
        QSharedPointer<Connection> connection = manager.connection(server("Main", "hall"));

        Q_EMIT connection->error(QStringLiteral("lost"));
        Q_EMIT connection->versionError();
        QVERIFY(handler.errors.isEmpty()); // through the event loop
        QTRY_COMPARE(handler.errors, QStringList{"lost"});
        QTRY_COMPARE(handler.updateProposals, 1);

        // The prompt answers before the emission returns.
        QAuthenticator authenticator;
        Q_EMIT connection->authenticationRequired(&authenticator);
        QCOMPARE(handler.prompts, 1);
        QCOMPARE(authenticator.user(), QStringLiteral("typed"));
    }
};

QTEST_GUILESS_MAIN(tst_ConnectionManager)
#include "tst_connectionmanager.moc"
