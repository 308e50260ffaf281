#include "config/serverconfiguration.h"
#include "connection/connection.h"
#include "remoting/channelpool.h"
#include "remoting/fault.h"
#include "remoting/request.h"
#include "../config/credentialmark.h"
#include "../config/memorysecretbackend.h"
#include "qt4answers.h"
#include "testenvironment.h"
#include "testpeer.h"

#include <QAuthenticator>
#include <QSettings>
#include <QTcpSocket>

#include <functional>
#include <QtStateMachine/QState>
#include <QtTest>

namespace {

// A request the way every creator in the program builds one.
Remoting::Request *makeRequest(QObject *parent, const QString &method, bool foreground = false)
{
    auto *request = new Remoting::Request(parent);
    request->setService(QStringLiteral("Document"));
    request->setMethod(method);
    request->setProperty("foreground", foreground);
    QObject::connect(request, qOverload<>(&Remoting::Request::finished), request, &QObject::deleteLater);
    QObject::connect(request, qOverload<>(&Remoting::Request::cancelled), request, &QObject::deleteLater);
    return request;
}

ServerConfiguration storedCredentials(const QUrl &peer, const QString &user, const QString &room)
{
    ServerConfiguration configuration(peer);
    configuration.setRoom(room);
    configuration.address().setUserName(user);
    configuration.address().setPassword(QStringLiteral("pw"));
    configuration.setUseUserInfo(true);
    return configuration;
}

ServerConfiguration askingConfiguration(const QUrl &peer, const QString &room = QStringLiteral("hall"))
{
    ServerConfiguration configuration(peer);
    configuration.setRoom(room);
    configuration.setUseUserInfo(false);
    return configuration;
}

QStringList calls(const TestPeer &peer)
{
    QStringList out;
    for (const TestPeer::Received &r : peer.requests())
        out << r.call();
    return out;
}

// Calls back for every child an object gains, from the event loop: by then
// the child is complete, and a socket has been told to connect but has not
// yet heard back.
class ChildWatch : public QObject
{
public:
    ChildWatch(QObject *watched, std::function<void(QObject *)> callback)
        : m_callback(std::move(callback))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            QPointer<QObject> child = static_cast<QChildEvent *>(event)->child();
            QMetaObject::invokeMethod(this, [this, child] { if (child) m_callback(child); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void(QObject *)> m_callback;
};

// Answers credential prompts with fixed values, or refuses them.
struct Prompt : QObject
{
    QString user;
    QString password;
    int asked = 0;
    void answer(QAuthenticator *authenticator)
    {
        ++asked;
        if (!user.isEmpty()) {
            authenticator->setUser(user);
            authenticator->setPassword(password);
        }
    }
};

} // namespace

class tst_Connection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        TestEnvironment::isolateSettings();
        // One channel keeps the arrival order on the peer the sending order.
        QSettings(QSettings::NativeFormat, QSettings::SystemScope, "Korvane", "Vellumo")
            .setValue("1.80/maxChannelCount", 1);
        m_peer.reset(new TestPeer);
        m_peer->reply("User", "checkVersion", true);
        m_peer->reply("User", "auth", QVariantMap{{"printDelegated", true}});
        m_peer->reply("Document", "open", QStringLiteral("ok"));
    }

    void startsClosed()
    {
        Connection connection(storedCredentials(m_peer->url(), "reader", "hall"));
        QSignalSpy closed(&connection, &Connection::closed);
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(connection.closedState()->objectName(), QStringLiteral("closed"));
        QCOMPARE(connection.connectingState()->objectName(), QStringLiteral("connecting"));
        QCOMPARE(connection.establishedState()->objectName(), QStringLiteral("established"));
        QCOMPARE(connection.pool()->maxChannelCount(), 1);
        QVERIFY(!connection.isEstablished());
    }

    void requestsBeforeTheFirstConnectGoOutInOrder()
    {
        Connection connection(storedCredentials(m_peer->url(), "reader", "hall"));
        QSignalSpy established(&connection, &Connection::established);
        QSignalSpy authenticated(&connection, qOverload<const QString &>(&Connection::authenticated));
        QList<QPointer<Remoting::Request>> sent;
        for (const char *method : {"first", "second", "third"}) {
            Remoting::Request *request = makeRequest(this, QString::fromLatin1(method));
            // Waiting requests go out as ordinary ones, whatever they ask for.
            request->setProperty("urgent", QByteArray(method) == "third");
            connection.sendRequest(request);
            sent << request;
        }
        QTRY_COMPARE(calls(*m_peer).size(), 5);
        QCOMPARE(calls(*m_peer), (QStringList{"User.checkVersion", "User.auth", "Document.first",
                                             "Document.second", "Document.third"}));
        QCOMPARE(m_peer->requests().at(0).request.arguments(), QVariantList{13624});
        QCOMPARE(m_peer->requests().at(1).request.arguments(), (QVariantList{"reader@hall", "pw"}));
        QCOMPARE(m_peer->connectionCount(), 1);
        QCOMPARE(established.size(), 1);
        QCOMPARE(authenticated.value(0).value(0).toString(), QStringLiteral("reader@hall"));
        QVERIFY(connection.isEstablished());
        QVERIFY(connection.printDelegated());

        // Once established, a request goes straight to the pool.
        connection.sendRequest(makeRequest(this, "fourth"));
        QTRY_COMPARE(calls(*m_peer).size(), 6);
        QCOMPARE(calls(*m_peer).count("User.checkVersion"), 1);
    }

    // A link that had logged in and fell over comes back by itself while a
    // document is open; a reconnect dropped during the version check is
    // just the next attempt.
    void aDroppedLinkComesBackByItself()
    {
        Connection::setPauseSeam([](int) { return 1; });
        Connection connection(storedCredentials(m_peer->url(), "reader", "hall"));
        QObject document;
        connection.addOpenDocument(&document);
        QSignalSpy established(&connection, &Connection::established);
        QSignalSpy scheduled(&connection, &Connection::reconnectScheduled);
        QSignalSpy reconnected(&connection, &Connection::reconnected);
        QSignalSpy errors(&connection, &Connection::error);
        // After the first login, the first attempt's version check is
        // dropped; the second attempt gets through.
        m_peer->drop("User", "checkVersion");
        m_peer->reply("User", "checkVersion", true);
        connection.sendRequest(makeRequest(this, "open", true));
        QVERIFY(established.wait());

        for (int channel = 0; channel < m_peer->connectionCount(); ++channel)
            m_peer->dropChannel(channel);
        QTRY_COMPARE(reconnected.size(), 1);
        QCOMPARE(established.size(), 2);
        QCOMPARE(scheduled.size(), 2);
        QCOMPARE(scheduled.at(0).at(0).toInt(), 500);
        QCOMPARE(scheduled.at(1).at(0).toInt(), 1000);
        QCOMPARE(calls(*m_peer).count("User.auth"), 2);
        QCOMPARE(errors.size(), 0);

        // Nobody holds the link open any more: a drop is left alone.
        connection.removeOpenDocument(&document);
        for (int channel = 0; channel < m_peer->connectionCount(); ++channel)
            m_peer->dropChannel(channel);
        QSignalSpy closed(&connection, &Connection::closed);
        QTRY_COMPARE(closed.size(), 1);
        QTest::qWait(50);
        QCOMPARE(scheduled.size(), 2);
        Connection::setPauseSeam({});
    }

    // The server forgets the login behind a link that still stands: each
    // registration sent again goes after a new login and a longer pause,
    // never straight back into the same answer.
    void aForgottenLoginIsLoggedInAgainAfterAGrowingPause()
    {
        Connection::setPauseSeam([](int) { return 1; });
        const Remoting::Fault notLoggedIn(301, QStringLiteral("Not logged in"));
        for (int i = 0; i < 3; ++i)
            m_peer->fail("Document", "registerPageAccess", notLoggedIn);
        m_peer->reply("Document", "registerPageAccess", true);
        Connection connection(storedCredentials(m_peer->url(), "reader", "hall"));
        QSignalSpy scheduled(&connection, &Connection::reconnectScheduled);
        QSignalSpy refused(&connection, &Connection::registrationRefused);
        Registration registration;
        registration.method = QStringLiteral("registerPageAccess");
        registration.parameters = {QUrl(QStringLiteral("http://docs.example/a.pdf?action=view")), quint32(1), true};
        registration.action = QStringLiteral("view");
        registration.page = 1;
        connection.registerAccess(registration);
        QTRY_VERIFY2(connection.registrar()->isEmpty(), qPrintable(calls(*m_peer).join(' ') + QString::number(scheduled.size())));
        QTest::qWait(50);

        QCOMPARE(calls(*m_peer).count("Document.registerPageAccess"), 4);
        QCOMPARE(calls(*m_peer).count("User.auth"), 4);
        QCOMPARE(scheduled.size(), 3);
        QCOMPARE(scheduled.at(0).at(0).toInt(), 500);
        QCOMPARE(scheduled.at(1).at(0).toInt(), 1000);
        QCOMPARE(scheduled.at(2).at(0).toInt(), 2000);
        QCOMPARE(refused.size(), 0);
        Connection::setPauseSeam({});
    }

    // A refused login ends the attempts, and the reader hears of it.
    void aRefusedLoginEndsTheAttempts()
    {
        Connection::setPauseSeam([](int) { return 1; });
        m_peer->fail("User", "auth", Remoting::Fault(201, "wrong password"));
        Connection connection(storedCredentials(m_peer->url(), "reader", "hall"));
        QObject document;
        connection.addOpenDocument(&document);
        QSignalSpy established(&connection, &Connection::established);
        QSignalSpy scheduled(&connection, &Connection::reconnectScheduled);
        QSignalSpy errors(&connection, &Connection::error);
        connection.sendRequest(makeRequest(this, "open", true));
        QVERIFY(established.wait());

        for (int channel = 0; channel < m_peer->connectionCount(); ++channel)
            m_peer->dropChannel(channel);
        QTRY_COMPARE(calls(*m_peer).count("User.auth"), 2);
        QTRY_COMPARE(errors.size(), 1);
        QVERIFY(errors.first().first().toString().startsWith(QLatin1String("Authentication failed")));
        QTest::qWait(50);
        QCOMPARE(scheduled.size(), 1);
        QVERIFY(!connection.isReconnecting());
        QCOMPARE(calls(*m_peer).count("User.auth"), 2);
        Connection::setPauseSeam({});
    }

    // A first connection that fails before any login is not tried again by
    // itself; with a listener it keeps the document's request for "Try again".
    void anUnreachableServerWaitsForTryAgain()
    {
        const QUrl address = m_peer->url();
        m_peer.reset();
        Connection connection(storedCredentials(address, "reader", "hall"));
        QSignalSpy unreachable(&connection, &Connection::unreachable);
        QSignalSpy scheduled(&connection, &Connection::reconnectScheduled);
        QPointer<Remoting::Request> open = makeRequest(this, "open", true);
        QSignalSpy cancelled(open.data(), qOverload<>(&Remoting::Request::cancelled));
        connection.sendRequest(open);
        QTRY_COMPARE(unreachable.size(), 1);
        QTest::qWait(50);
        QCOMPARE(scheduled.size(), 0);
        QCOMPARE(cancelled.size(), 0);
        QCOMPARE(connection.serverAddress(), QStringLiteral("127.0.0.1:%1").arg(address.port()));

        // The server runs now (on the same port); "Try again".
        TestPeer again;
        if (!again.listenOn(quint16(address.port())))
            QSKIP("the port was taken meanwhile");
        again.reply("User", "checkVersion", true);
        again.reply("User", "auth", QVariantMap{});
        again.reply("Document", "open", QStringLiteral("ok"));
        QSignalSpy succeeded(open.data(), qOverload<>(&Remoting::Request::succeeded));
        connection.reconnectNow();
        QTRY_COMPARE(succeeded.size(), 1);
    }

    void aRequestWhileConnectingJoinsTheWaitingList()
    {
        m_peer->reply("User", "checkVersion", true, 200);
        Connection connection(storedCredentials(m_peer->url(), "reader", "hall"));
        QSignalSpy entered(connection.connectingState(), &QState::entered);
        connection.sendRequest(makeRequest(this, "first"));
        QTRY_COMPARE(entered.size(), 1);
        connection.sendRequest(makeRequest(this, "second"));
        QTRY_COMPARE(calls(*m_peer).size(), 4);
        QCOMPARE(calls(*m_peer), (QStringList{"User.checkVersion", "User.auth", "Document.first", "Document.second"}));
        QCOMPARE(entered.size(), 1);
    }

    void storedLoginNames_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("login");
        QTest::newRow("room added") << "reader" << "reader@hall";
        QTest::newRow("already with a room") << "reader@annex" << "reader@annex";
    }
    void storedLoginNames()
    {
        QFETCH(QString, user);
        QFETCH(QString, login);
        Connection connection(storedCredentials(m_peer->url(), user, "hall"));
        Prompt prompt;
        connect(&connection, &Connection::authenticationRequired, &prompt, &Prompt::answer);
        connection.sendRequest(makeRequest(this, "open"));
        QTRY_COMPARE(calls(*m_peer).size(), 3);
        QCOMPARE(m_peer->requests().at(1).request.arguments().value(0).toString(), login);
        QCOMPARE(prompt.asked, 0);
    }

    void typedLoginNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("login");
        QTest::newRow("room added") << "reader" << "reader@hall";
        QTest::newRow("sent as typed") << "reader@annex" << "reader@annex";
    }
    void typedLoginNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, login);
        Connection connection(askingConfiguration(m_peer->url()));
        Prompt prompt;
        prompt.user = typed;
        prompt.password = "typed-pw";
        connect(&connection, &Connection::authenticationRequired, &prompt, &Prompt::answer);
        connection.sendRequest(makeRequest(this, "open"));
        QTRY_COMPARE(calls(*m_peer).size(), 3);
        QCOMPARE(m_peer->requests().at(1).request.arguments(), (QVariantList{login, "typed-pw"}));
        QCOMPARE(prompt.asked, 1);
    }

    void loginFaults_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QString failed = QStringLiteral("Authentication failed\r\n");
        QTest::newRow("201") << "auth" << 201 << failed + "Please, correct your username or password and try again.";
        QTest::newRow("202") << "auth" << 202 << failed + "You are not authorized to connect from this IP address.";
        QTest::newRow("203") << "auth" << 203
                             << failed + "Your account or reading room is blocked. Contact system administrator.";
        QTest::newRow("205") << "auth" << 205 << failed + "You cannot login in this room.";
        QTest::newRow("version 204") << "checkVersion" << 204 << QString();
        QTest::newRow("other") << "auth" << 500 << "Unexpected server error occured.\n\nserver said no";
    }
    void loginFaults()
    {
        QFETCH(QString, method);
        QFETCH(int, code);
        QFETCH(QString, message);
        for (bool foreground : {true, false}) {
            m_peer.reset(new TestPeer);
            if (method != "checkVersion")
                m_peer->reply("User", "checkVersion", true);
            m_peer->fail("User", method, Remoting::Fault(code, "server said no"));
            Connection connection(storedCredentials(m_peer->url(), "reader", "hall"));
            QSignalSpy errors(&connection, &Connection::error);
            QSignalSpy versionErrors(&connection, &Connection::versionError);
            QSignalSpy closed(&connection, &Connection::closed);
            QTRY_COMPARE(closed.size(), 1);
            QPointer<Remoting::Request> waiting = makeRequest(this, "open", foreground);
            QSignalSpy cancelled(waiting.data(), qOverload<>(&Remoting::Request::cancelled));
            connection.sendRequest(waiting);

            QTRY_COMPARE(cancelled.size(), 1);
            QTRY_COMPARE(closed.size(), 2); // the failed step closed the pool
            QCoreApplication::processEvents();
            const bool shown = foreground;
            QCOMPARE(versionErrors.size(), shown && code == 204 ? 1 : 0);
            QCOMPARE(errors.size(), shown && code != 204 ? 1 : 0);
            if (!errors.isEmpty())
                QCOMPARE(errors.first().first().toString(), message);
            QVERIFY(!calls(*m_peer).contains("Document.open"));
        }
    }

    void cancelledPromptKeepsRequestsWaiting()
    {
        Connection connection(askingConfiguration(m_peer->url()));
        Prompt prompt; // refuses
        connect(&connection, &Connection::authenticationRequired, &prompt, &Prompt::answer);
        QSignalSpy errors(&connection, &Connection::error);
        QSignalSpy closed(&connection, &Connection::closed);
        QTRY_COMPARE(closed.size(), 1);
        QPointer<Remoting::Request> waiting = makeRequest(this, "open", true);
        QSignalSpy cancelled(waiting.data(), qOverload<>(&Remoting::Request::cancelled));
        connection.sendRequest(waiting);
        QTRY_COMPARE(prompt.asked, 1);
        QTRY_COMPARE(closed.size(), 2);
        QVERIFY(errors.isEmpty());
        QVERIFY(cancelled.isEmpty());
        QVERIFY(waiting);

        // The next request starts over; this time the reader answers, and the
        // request that waited goes out too.
        prompt.user = "reader";
        prompt.password = "pw";
        connection.sendRequest(makeRequest(this, "next"));
        QTRY_COMPARE(calls(*m_peer).count("Document.open"), 1);
        QTRY_COMPARE(calls(*m_peer).count("Document.next"), 1);
        QCOMPARE(prompt.asked, 2);
    }

    // Where the login's password comes from when the configuration names a
    // login: the configuration, the secret store (read at login), or the
    // reader, asked once, when neither has one.
    void passwordAtLogin_data()
    {
        QTest::addColumn<QString>("kept");      // in the settings: "plain", "secret" or nothing
        QTest::addColumn<int>("secretStore");   // MemorySecretBackend::Behaviour
        QTest::addColumn<QString>("password");  // sent with the login
        QTest::addColumn<int>("prompts");
        QTest::newRow("with the configuration") << "plain" << int(MemorySecretBackend::Available) << "plain-pw" << 0;
        QTest::newRow("from the secret store") << "secret" << int(MemorySecretBackend::Available) << "kept-pw" << 0;
        QTest::newRow("secret store gone") << "secret" << int(MemorySecretBackend::Unavailable) << "typed-pw" << 1;
        QTest::newRow("no password anywhere") << "" << int(MemorySecretBackend::Available) << "typed-pw" << 1;
    }
    void passwordAtLogin()
    {
        QFETCH(QString, kept);
        QFETCH(int, secretStore);
        QFETCH(QString, password);
        QFETCH(int, prompts);
        MemorySecretBackend secrets{MemorySecretBackend::Behaviour(secretStore)};
        ServerConfiguration configuration;
        {
            QSettings machine(QSettings::NativeFormat, QSettings::SystemScope, "Korvane", "Vellumo");
            QSettings user(QSettings::NativeFormat, QSettings::UserScope, "Korvane", "Vellumo");
            machine.setValue("Fqdn", m_peer->url().host());
            machine.setValue("Host", m_peer->url().host());
            machine.setValue("Port", m_peer->url().port());
            machine.setValue("UseHostPort", true);
            machine.setValue("Room", "hall");
            user.setValue("UseUserInfo", true);
            user.setValue("UserName", "reader");
            user.setValue("Password", kept == "plain" ? "plain-pw" : "");
            user.setValue("PasswordStored", kept == "secret");
            ServerConfiguration owner(m_peer->url());
            owner.setRoom("hall");
            markCredentials(user, owner);
            configuration.load(machine, user);
        }
        if (!configuration.passwordKey().isEmpty())
            secrets.secrets.insert(configuration.passwordKey(), "kept-pw");

        Connection connection(configuration);
        Prompt prompt;
        prompt.user = "reader";
        prompt.password = "typed-pw";
        connect(&connection, &Connection::authenticationRequired, &prompt, &Prompt::answer);
        QEventLoop loop;
        connect(&connection, &Connection::established, &loop, &QEventLoop::quit);
        connection.sendRequest(makeRequest(this, "open"));
        loop.exec();
        QCOMPARE(m_peer->requests().at(1).request.arguments(), (QVariantList{"reader@hall", password}));
        QCOMPARE(prompt.asked, prompts);
    }

    void reconnectDoesNotAskAgain()
    {
        Connection connection(askingConfiguration(m_peer->url()));
        Prompt prompt;
        prompt.user = "reader";
        prompt.password = "pw";
        connect(&connection, &Connection::authenticationRequired, &prompt, &Prompt::answer);
        QSignalSpy closed(&connection, &Connection::closed);
        connection.sendRequest(makeRequest(this, "open"));
        QTRY_COMPARE(calls(*m_peer).size(), 3);
        QTRY_VERIFY(connection.isEstablished());

        m_peer->dropChannel(0);
        QTRY_COMPARE(closed.size(), 2);
        QVERIFY(!connection.isEstablished());

        connection.sendRequest(makeRequest(this, "again"));
        QTRY_COMPARE(calls(*m_peer).size(), 6);
        QCOMPARE(calls(*m_peer).mid(3), (QStringList{"User.checkVersion", "User.auth", "Document.again"}));
        QCOMPARE(m_peer->requests().at(4).request.arguments(), (QVariantList{"reader@hall", "pw"}));
        QCOMPARE(prompt.asked, 1);
    }

    // Credentials the reader typed and the server refused are not sent
    // again: the next request prompts. Stored ones are kept.
    void refusedTypedCredentialsPromptAgain_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("wrong password") << 201;
        QTest::newRow("wrong room") << 205;
    }
    void refusedTypedCredentialsPromptAgain()
    {
        QFETCH(int, code);
        m_peer.reset(new TestPeer);
        m_peer->reply("User", "checkVersion", true);
        m_peer->fail("User", "auth", Remoting::Fault(code, "refused"));
        m_peer->reply("User", "auth", QVariantMap{});
        Connection connection(askingConfiguration(m_peer->url()));
        Prompt prompt;
        prompt.user = "reader";
        prompt.password = "mistyped";
        connect(&connection, &Connection::authenticationRequired, &prompt, &Prompt::answer);
        QPointer<Remoting::Request> first = makeRequest(this, "open", true);
        QSignalSpy cancelled(first.data(), qOverload<>(&Remoting::Request::cancelled));
        connection.sendRequest(first);
        QTRY_COMPARE(cancelled.size(), 1);

        prompt.password = "right";
        connection.sendRequest(makeRequest(this, "again"));
        QTRY_COMPARE(calls(*m_peer).count("Document.again"), 1);
        QCOMPARE(prompt.asked, 2);
        const QList<TestPeer::Received> requests = m_peer->requests();
        QCOMPARE(requests.at(1).request.arguments(), (QVariantList{"reader@hall", "mistyped"}));
        QCOMPARE(requests.at(3).request.arguments(), (QVariantList{"reader@hall", "right"}));
    }

    void refusedStoredCredentialsDoNotPrompt()
    {
        m_peer.reset(new TestPeer);
        m_peer->reply("User", "checkVersion", true);
        m_peer->fail("User", "auth", Remoting::Fault(201, "refused"));
        Connection connection(storedCredentials(m_peer->url(), "reader", "hall"));
        Prompt prompt;
        connect(&connection, &Connection::authenticationRequired, &prompt, &Prompt::answer);
        QSignalSpy closed(&connection, &Connection::closed);
        connection.sendRequest(makeRequest(this, "open"));
        QTRY_COMPARE(closed.size(), 2);
        connection.sendRequest(makeRequest(this, "again"));
        QTRY_COMPARE(calls(*m_peer).count("User.auth"), 2);
        QCOMPARE(m_peer->requests().at(3).request.arguments(), (QVariantList{"reader@hall", "pw"}));
        QCOMPARE(prompt.asked, 0);
    }

    // The channel goes while the reader types: the connection connects
    // again with what was typed, and the waiting request goes out.
    void channelDroppedWhilePromptIsOpen()
    {
        Connection connection(askingConfiguration(m_peer->url()));
        QSignalSpy closed(&connection, &Connection::closed);
        QSignalSpy established(&connection, &Connection::established);
        QTRY_COMPARE(closed.size(), 1);
        int asked = 0;
        connect(&connection, &Connection::authenticationRequired, this, [&](QAuthenticator *authenticator) {
            if (++asked == 1) {
                m_peer->dropChannel(0);
                QTRY_COMPARE(closed.size(), 2);
            }
            authenticator->setUser("reader");
            authenticator->setPassword("pw");
        });
        QPointer<Remoting::Request> waiting = makeRequest(this, "open", true);
        connection.sendRequest(waiting);
        QTRY_COMPARE(calls(*m_peer).count("Document.open"), 1);
        QCOMPARE(asked, 1);
        QCOMPARE(established.size(), 1);
        QVERIFY(connection.isEstablished());
        QCOMPARE(calls(*m_peer), (QStringList{"User.checkVersion", "User.checkVersion", "User.auth", "Document.open"}));
    }

    // Established, the only connected channel lost while another connects:
    // a request goes to the pool at once instead of waiting for a state
    // change that never comes.
    void requestWhileEstablishedWithoutConnectedChannel()
    {
        QSettings(QSettings::NativeFormat, QSettings::SystemScope, "Korvane", "Vellumo")
            .setValue("1.80/maxChannelCount", 2);
        m_peer->silence("Document", "hold");
        Connection connection(storedCredentials(m_peer->url(), "reader", "hall"));
        connection.sendRequest(makeRequest(this, "first"));
        QTRY_VERIFY(connection.isEstablished());
        QTRY_COMPARE(calls(*m_peer).count("Document.first"), 1);

        const QList<QTcpSocket *> before = connection.pool()->findChildren<QTcpSocket *>();
        QCOMPARE(before.size(), 1);
        connection.sendRequest(makeRequest(this, "hold")); // occupies the first channel
        QTRY_COMPARE(calls(*m_peer).count("Document.hold"), 1);
        // The second channel starts connecting for the next request; at
        // that moment the first one goes.
        QPointer<Remoting::Request> late;
        bool sent = false;
        auto watch = [&](QObject *child) {
            auto *socket = qobject_cast<QTcpSocket *>(child);
            if (!socket || socket == before.first() || sent)
                return;
            sent = true;
            QCOMPARE(socket->state(), QAbstractSocket::ConnectingState);
            before.first()->abort();
            QVERIFY(!connection.pool()->isConnected());
            QVERIFY(connection.isEstablished());
            late = makeRequest(this, "late");
            connection.sendRequest(late);
        };
        ChildWatch childWatch(connection.pool(), watch);
        connection.sendRequest(makeRequest(this, "second"));
        QTRY_COMPARE(calls(*m_peer).count("Document.late"), 1);
        QVERIFY(sent);
        QCOMPARE(calls(*m_peer).count("User.checkVersion"), 1);
    }

    // Listeners of established() that send a request queue it behind the
    // requests that waited; the property turns true after those went out.
    void establishedIsSetAfterTheWaitingRequests()
    {
        Connection connection(storedCredentials(m_peer->url(), "reader", "hall"));
        bool establishedDuringSignal = true;
        connect(&connection, &Connection::established, this, [&] {
            establishedDuringSignal = connection.isEstablished();
            connection.sendRequest(makeRequest(this, "fromListener"));
        });
        connection.sendRequest(makeRequest(this, "waited"));
        QTRY_COMPARE(calls(*m_peer).size(), 4);
        QVERIFY(!establishedDuringSignal);
        QCOMPARE(calls(*m_peer).mid(2), (QStringList{"Document.waited", "Document.fromListener"}));
    }

    // A login answer from an older server carries keys of every Qt 4 core
    // type; the ones the client reads still count.
    void loginAnswerWithEveryCoreType()
    {
        m_peer.reset(new TestPeer);
        m_peer->reply("User", "checkVersion", true);
        m_peer->replyRaw("User", "auth", Qt4Answers::response({{"printDelegated", true}}));
        Connection connection(storedCredentials(m_peer->url(), "reader", "hall"));
        QSignalSpy errors(&connection, &Connection::error);
        connection.sendRequest(makeRequest(this, "open", true));
        QTRY_COMPARE(calls(*m_peer).count("Document.open"), 1);
        QVERIFY(connection.isEstablished());
        QVERIFY(connection.printDelegated());
        QVERIFY(errors.isEmpty());
    }

    void unreachableServer()
    {
        const QUrl url = m_peer->url();
        m_peer.reset(); // nothing listens on that port any more
        Connection connection(storedCredentials(url, "reader", "hall"));
        QSignalSpy errors(&connection, &Connection::error);
        QPointer<Remoting::Request> waiting = makeRequest(this, "open", true);
        QSignalSpy cancelled(waiting.data(), qOverload<>(&Remoting::Request::cancelled));
        connection.sendRequest(waiting);
        QTRY_COMPARE(errors.size(), 1);
        const QString text = errors.first().first().toString();
        QVERIFY2(text.startsWith("Connection error.\n") && text.size() > 18, qPrintable(text));
        QCOMPARE(cancelled.size(), 1);
    }

    void timedOutVersionCheckIsAConnectionError()
    {
        m_peer.reset(new TestPeer);
        m_peer->silence("User", "checkVersion");
        ServerConfiguration configuration = storedCredentials(m_peer->url(), "reader", "hall");
        configuration.setTimeout(1000);
        Connection connection(configuration);
        QSignalSpy errors(&connection, &Connection::error);
        connection.sendRequest(makeRequest(this, "open", true));
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 5000);
        QCOMPARE(errors.first().first().toString(), QStringLiteral("Connection error.\nRequest timed out"));
    }

private:
    std::unique_ptr<TestPeer> m_peer;
};

QTEST_GUILESS_MAIN(tst_Connection)
#include "tst_connection.moc"
