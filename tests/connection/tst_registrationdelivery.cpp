// Access registrations against a scripted server that fails the ways real
// ones do: busy (303) for a while, dropping the channel on one request every
// time, silent without closing, gone at quit, and a viewer killed outright.
// Every view reaches the server, once, or twice only where an answer was
// lost; the server is never hammered. Pauses and time limits are shortened
// through the seams and the server's configured timeout.

#include "config/serverconfiguration.h"
#include "connection/connection.h"
#include "connection/connectionmanager.h"
#include "connection/outbox.h"
#include "connection/registrar.h"
#include "remoting/fault.h"
#include "remoting/request.h"
#include "testenvironment.h"
#include "testpeer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

ServerConfiguration annAt(const QUrl &peer, int timeout = 0)
{
    ServerConfiguration configuration(peer);
    configuration.setRoom(QStringLiteral("main"));
    configuration.address().setUserName(QStringLiteral("ann"));
    configuration.address().setPassword(QStringLiteral("pw"));
    configuration.setUseUserInfo(true);
    if (timeout > 0)
        configuration.setTimeout(timeout);
    return configuration;
}

void answerLogins(TestPeer &peer)
{
    peer.reply(QStringLiteral("User"), QStringLiteral("checkVersion"), true);
    peer.reply(QStringLiteral("User"), QStringLiteral("auth"), QVariantMap{});
}

QString serverOf(const QUrl &url)
{
    return QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
}

Registration pageView(const QUrl &server, int page, const QString &action = QStringLiteral("view"))
{
    QUrl document(QStringLiteral("http://%1/book.pdf").arg(serverOf(server)));
    document.setUserName(QStringLiteral("ann"));
    document.setPassword(QStringLiteral("pw"));
    document.setQuery(QStringLiteral("version=1"));
    QUrl withAction = document;
    withAction.setQuery(QStringLiteral("version=1&action=%1").arg(action));
    Registration registration;
    registration.method = QStringLiteral("registerPageAccess");
    registration.parameters = {withAction, quint32(page), true};
    registration.document = document;
    registration.action = action;
    registration.page = page;
    registration.time = QDateTime::currentDateTime();
    return registration;
}

Registration documentOpen(const QUrl &server)
{
    Registration registration = pageView(server, 0, QStringLiteral("open"));
    registration.method = QStringLiteral("registerDocumentAccess");
    registration.parameters = {registration.parameters.at(0), true};
    return registration;
}

// The registrations the server received, as "method page" in arrival order.
QStringList registrations(const TestPeer &peer)
{
    QStringList out;
    for (const TestPeer::Received &received : peer.requests()) {
        const QString method = received.request.method();
        if (method == QLatin1String("registerPageAccess"))
            out << QStringLiteral("view %1").arg(received.request.arguments().value(1).toUInt());
        else if (method == QLatin1String("registerDocumentAccess"))
            out << QStringLiteral("open");
    }
    return out;
}

} // namespace

class tst_RegistrationDelivery : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TestEnvironment::isolateSettings();
        m_dir = std::make_unique<QTemporaryDir>();
        Connection::setPauseSeam([](int) { return 5; });
        Registrar::setPauseSeam([](int) { return 5; });
    }

    void cleanup()
    {
        Connection::setPauseSeam({});
        Registrar::setPauseSeam({});
    }

    void busyServerGetsItOnceItCan()
    {
        TestPeer peer;
        answerLogins(peer);
        const Remoting::Fault busy(Remoting::Fault::ServiceUnavailable, QStringLiteral("database down"));
        for (int i = 0; i < 3; ++i)
            peer.fail(QStringLiteral("Document"), QStringLiteral("registerPageAccess"), busy);
        peer.reply(QStringLiteral("Document"), QStringLiteral("registerPageAccess"), true);
        Connection connection(annAt(peer.url()));
        QSignalSpy refused(&connection, &Connection::registrationRefused);
        connection.registerAccess(pageView(peer.url(), 1));
        connection.registerAccess(pageView(peer.url(), 2));
        QTRY_VERIFY_WITH_TIMEOUT(connection.registrar()->isEmpty(), 10000);
        // Three refusals of page 1 the server did not record, then each once.
        QCOMPARE(registrations(peer), (QStringList{"view 1", "view 1", "view 1", "view 1", "view 2"}));
        QCOMPARE(refused.size(), 0);
    }

    // A request that kills its channel every time: over a (shortened)
    // minute, a bounded number of connections, and the other registrations
    // still go.
    void channelKillerDoesNotHammerTheServer()
    {
        const auto scaled = [](int delay) { return delay / 100; }; // a minute in 600 ms
        Connection::setPauseSeam(scaled);
        Registrar::setPauseSeam(scaled);
        TestPeer peer;
        answerLogins(peer);
        peer.drop(QStringLiteral("Document"), QStringLiteral("registerPageAccess"));
        peer.reply(QStringLiteral("Document"), QStringLiteral("registerDocumentAccess"), true);
        Connection connection(annAt(peer.url()));
        connection.registerAccess(pageView(peer.url(), 1));
        connection.registerAccess(documentOpen(peer.url()));
        QTest::qWait(600);
        QVERIFY2(peer.connectionCount() <= 12, qPrintable(QString::number(peer.connectionCount())));
        QCOMPARE(registrations(peer).count(QStringLiteral("open")), 1);
        QVERIFY2(registrations(peer).count(QStringLiteral("view 1")) <= 8,
                 qPrintable(registrations(peer).join(QLatin1String(", "))));
        QCOMPARE(connection.registrar()->pending().size(), 1);
    }

    // A server that stops answering without closing: noticed within its
    // time limit, the link starts over, and the next request is answered.
    void silentServerIsNoticed()
    {
        TestPeer peer;
        answerLogins(peer);
        peer.silence(QStringLiteral("Document"), QStringLiteral("getPage"));
        peer.reply(QStringLiteral("Document"), QStringLiteral("getPage"), QByteArray("%PDF"));
        Connection connection(annAt(peer.url(), 1000)); // the shortest a server may have
        QSignalSpy lost(&connection, &Connection::linkLost);
        QSignalSpy restored(&connection, &Connection::linkRestored);
        auto *page = new Remoting::Request(&connection);
        page->setService(QStringLiteral("Document"));
        page->setMethod(QStringLiteral("getPage"));
        page->setForeground(true);
        QSignalSpy failed(page, qOverload<>(&Remoting::Request::failed));
        QObject reading; // an open document: the link is wanted
        connection.addOpenDocument(&reading);
        connection.sendRequest(page);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(failed.wait(5000));
        QCOMPARE(page->fault().code(), int(Remoting::Fault::TimedOut));
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE(lost.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(restored.size(), 1, 5000);

        auto *again = new Remoting::Request(&connection);
        again->setService(QStringLiteral("Document"));
        again->setMethod(QStringLiteral("getPage"));
        QSignalSpy succeeded(again, qOverload<>(&Remoting::Request::succeeded));
        connection.sendRequest(again);
        QVERIFY(succeeded.wait(5000));
        QCOMPARE(again->result().toByteArray(), QByteArray("%PDF"));
    }

    // Quit with the server not answering: the one sent is "not confirmed",
    // everything stays in the outbox, and the next start delivers it before
    // anything new.
    void quitKeepsAndTheNextStartDelivers()
    {
        const QString path = m_dir->filePath(QStringLiteral("outbox.sqlite"));
        TestPeer peer;
        answerLogins(peer);
        peer.silence(QStringLiteral("Document"), QStringLiteral("registerPageAccess"));
        peer.reply(QStringLiteral("Document"), QStringLiteral("registerPageAccess"), true);
        {
            Outbox outbox(path);
            ConnectionManager manager;
            manager.setOutbox(&outbox);
            QSharedPointer<Connection> connection = manager.connection(annAt(peer.url()));
            QSignalSpy notConfirmed(connection.data(), &Connection::registrationNotConfirmed);
            QSignalSpy undelivered(connection.data(), &Connection::registrationUndelivered);
            connection->registerAccess(pageView(peer.url(), 1));
            connection->registerAccess(pageView(peer.url(), 2));
            QTRY_COMPARE(registrations(peer).size(), 1);
            connection.reset();
            QElapsedTimer clock;
            clock.start();
            manager.finishRegistrations(300);
            QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
            QCOMPARE(notConfirmed.size(), 1);
            QCOMPARE(notConfirmed.first().first().value<Registration>().page, 1);
            QCOMPARE(undelivered.size(), 0);
        }
        Outbox outbox(path);
        ConnectionManager manager;
        manager.setOutbox(&outbox);
        QSharedPointer<Connection> connection = manager.connection(annAt(peer.url()));
        QSignalSpy late(connection.data(), &Connection::registrationsDeliveredLate);
        connection->registerAccess(pageView(peer.url(), 3));
        QTRY_VERIFY_WITH_TIMEOUT(connection->registrar()->isEmpty() && late.size() == 1, 10000);
        // Page 1 twice: its first answer never came (at least once).
        QCOMPARE(registrations(peer), (QStringList{"view 1", "view 1", "view 2", "view 3"}));
        QCOMPARE(late.first().at(0).toInt(), 2);
    }

    // A viewer killed outright with registrations pending: the next one
    // delivers them, as that viewer would have sent them.
    void killedViewerLosesNothing()
    {
        const QString path = m_dir->filePath(QStringLiteral("outbox.sqlite"));
        TestPeer peer;
        answerLogins(peer);
        peer.reply(QStringLiteral("Document"), QStringLiteral("registerPageAccess"), true);
        QProcess viewer;
        QUrl document(QStringLiteral("http://%1/book.pdf?version=1").arg(serverOf(peer.url())));
        document.setUserName(QStringLiteral("ann"));
        document.setPassword(QStringLiteral("pw"));
        viewer.start(QStringLiteral(OUTBOX_WRITER), {path, serverOf(peer.url()), QStringLiteral("ann@main"),
                                                     document.toString(), QStringLiteral("5")});
        QVERIFY(viewer.waitForStarted());
        QByteArray said;
        while (!said.contains("stored") && viewer.waitForReadyRead(10000))
            said += viewer.readAllStandardOutput();
        QVERIFY2(said.contains("stored"), said.constData());
        viewer.kill(); // SIGKILL: nothing of its own winds down
        QVERIFY(viewer.waitForFinished());

        Outbox outbox(path);
        ConnectionManager manager;
        manager.setOutbox(&outbox);
        QSharedPointer<Connection> connection = manager.connection(annAt(peer.url()));
        connection->reconnectNow();
        QTRY_COMPARE_WITH_TIMEOUT(registrations(peer).size(), 5, 10000);
        QCOMPARE(registrations(peer), (QStringList{"view 1", "view 2", "view 3", "view 4", "view 5"}));
        const TestPeer::Received first = peer.requests().at(2);
        QCOMPARE(first.request.arguments(), pageView(peer.url(), 1).parameters);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(tst_RegistrationDelivery)
#include "tst_registrationdelivery.moc"
