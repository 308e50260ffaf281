#include "ui/serverchooser.h"

#include "memorysecretbackend.h"
#include "testenvironment.h"

#include <QSettings>
#include <QtTest>

namespace {

// docs.example in the room hall, with the reader's login stored for it;
// with an explicit host 10.0.0.5:9000 when asked, through the given proxy.
ServerConfiguration configured(bool explicitHost, QNetworkProxy::ProxyType proxy = QNetworkProxy::DefaultProxy)
{
    ServerConfiguration c;
    c.setTitle(QStringLiteral("Archive"));
    c.setFqdn(QStringLiteral("docs.example"));
    c.setRoom(QStringLiteral("hall"));
    c.setProxy(QNetworkProxy(proxy));
    if (explicitHost) {
        c.setUseHostPort(true);
        c.address().setHost(QStringLiteral("10.0.0.5"));
        c.address().setPort(9000);
    }
    c.setUseUserInfo(true);
    c.address().setUserName(QStringLiteral("reader"));
    c.address().setPassword(QStringLiteral("stored-pw"));
    return c;
}

QString target(const ServerConfiguration &c)
{
    return QStringLiteral("%1:%2").arg(c.url().host()).arg(c.url().port());
}

} // namespace

class tst_ServerChooser : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestEnvironment::isolateSettings(); }

    // Stored credentials reach only the host and port they were kept for,
    // through the same proxy; a launch file's own go to the server it names.
    void credentialsFollowHostAndPort_data()
    {
        QTest::addColumn<ServerConfiguration>("server");
        QTest::addColumn<QString>("launch");
        QTest::addColumn<QString>("expectedTarget");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("proxy");

        const int none = QNetworkProxy::DefaultProxy;
        const int http = QNetworkProxy::HttpProxy;
        const ServerConfiguration plain = configured(false);
        const ServerConfiguration explicitHost = configured(true);
        const ServerConfiguration proxied = configured(false, QNetworkProxy::HttpProxy);

        QTest::newRow("same host, no port named") << plain << "http://docs.example/d" << "docs.example:8080"
                                                  << "reader@hall" << "stored-pw" << none;
        QTest::newRow("same host, port 8080 named") << plain << "http://DOCS.example:8080/d" << "docs.example:8080"
                                                    << "reader@hall" << "stored-pw" << none;
        QTest::newRow("same host, other port") << plain << "http://docs.example:8081/d" << "docs.example:8081"
                                               << "" << "" << none;
        QTest::newRow("other host, same port") << plain << "http://other.example:8080/d" << "other.example:8080"
                                               << "" << "" << none;
        QTest::newRow("configured host, its port") << explicitHost << "http://docs.example:9000/d" << "10.0.0.5:9000"
                                                   << "reader@hall" << "stored-pw" << none;
        QTest::newRow("configured host, no port named") << explicitHost << "http://docs.example/d"
                                                        << "docs.example:8080" << "" << "" << none;
        QTest::newRow("configured host, named by address") << explicitHost << "http://10.0.0.5:9000/d"
                                                           << "10.0.0.5:9000" << "" << "" << none;
        QTest::newRow("proxy on, same host and port") << proxied << "http://docs.example/d" << "docs.example:8080"
                                                      << "reader@hall" << "stored-pw" << http;
        QTest::newRow("proxy on, other port") << proxied << "http://docs.example:8081/d" << "docs.example:8081"
                                              << "" << "" << none;
        QTest::newRow("file's own credentials, same server")
            << plain << "http://visitor:file-pw@docs.example/d" << "docs.example:8080" << "visitor@hall"
            << "file-pw" << none;
        QTest::newRow("file's own credentials, other port")
            << plain << "http://visitor:file-pw@docs.example:8081/d" << "docs.example:8081" << "visitor@"
            << "file-pw" << none;
        QTest::newRow("file's own login, other port")
            << plain << "http://visitor@docs.example:8081/d" << "docs.example:8081" << "visitor@" << "" << none;
    }
    void credentialsFollowHostAndPort()
    {
        QFETCH(ServerConfiguration, server);
        QFETCH(QString, launch);
        QFETCH(QString, expectedTarget);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, proxy);
        ServerConfiguration chosen;
        QVERIFY(ServerChooser::choose(QUrl(launch), {server}, nullptr, &chosen));
        QCOMPARE(target(chosen), expectedTarget);
        QCOMPARE(chosen.url().userName(), login);
        QCOMPARE(chosen.url().password(), password);
        QCOMPARE(int(chosen.proxy().type()), proxy);
        if (login.isEmpty())
            QVERIFY(!chosen.hasStoredCredentials());
    }

    // A password kept in the secret store is read only for its own server.
    void keptPasswordStaysWithItsServer()
    {
        MemorySecretBackend secrets;
        {
            QSettings machine(QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
            QSettings user(QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
            configured(false).save(machine, user);
        }
        QSettings machine(QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
        QSettings user(QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
        ServerConfiguration loaded;
        loaded.load(machine, user);
        QVERIFY(!loaded.passwordKey().isEmpty());

        ServerConfiguration chosen;
        QVERIFY(ServerChooser::choose(QUrl(QStringLiteral("http://docs.example:8080/d")), {loaded}, nullptr, &chosen));
        QCOMPARE(chosen.passwordKey(), loaded.passwordKey());
        QVERIFY(ServerChooser::choose(QUrl(QStringLiteral("http://docs.example:8081/d")), {loaded}, nullptr, &chosen));
        QVERIFY(chosen.passwordKey().isEmpty());
        QVERIFY(!chosen.hasStoredCredentials());
    }
};

QTEST_MAIN(tst_ServerChooser)
#include "tst_serverchooser.moc"
