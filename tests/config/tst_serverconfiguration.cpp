#include "config/serverconfiguration.h"
#include "credentialmark.h"
#include "memorysecretbackend.h"
#include "testenvironment.h"

#include <QDataStream>
#include <QSettings>
#include <QtTest>

namespace {

ServerConfiguration server(const QString &fqdn, bool useHostPort, const QString &host, int port,
                           bool useUserInfo, const QString &user, const QString &room)
{
    ServerConfiguration c;
    c.setFqdn(fqdn);
    c.setUseHostPort(useHostPort);
    c.address().setHost(host);
    c.address().setPort(port);
    c.setUseUserInfo(useUserInfo);
    c.address().setUserName(user);
    c.address().setPassword(QStringLiteral("secret"));
    c.setRoom(room);
    return c;
}

ServerConfiguration fullServer()
{
    ServerConfiguration c = server(QStringLiteral("docs.example"), true, QStringLiteral("10.0.0.5"),
                                   9000, true, QStringLiteral("reader"), QStringLiteral("hall"));
    c.setTitle(QStringLiteral("Archive"));
    c.setTimeout(30000);
    c.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    return c;
}

// The server a store holding only the name docs.example describes.
ServerConfiguration docsExample()
{
    ServerConfiguration c;
    c.setFqdn(QStringLiteral("docs.example"));
    return c;
}

// Reads one store's own file, without the machine-wide fallback.
QVariant ownValue(QSettings::Scope scope, const QString &key)
{
    QSettings s(QSettings::NativeFormat, scope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    s.setFallbacksEnabled(false);
    return s.value(key);
}

} // namespace

class tst_ServerConfiguration : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TestEnvironment::isolateSettings();
        QStandardPaths::setTestModeEnabled(true);
    }

    void effectiveUrl_data();
    void effectiveUrl();
    void setTimeoutFloor_data();
    void setTimeoutFloor();
    void sameServer_data();
    void sameServer();
    void matchesHost_data();
    void matchesHost();
    void fromUrl();
    void mergeUrlKeepsExplicitHost();
    void mergeUrlLeavesStoredCredentialsBehind();
    void isComplete_data();
    void isComplete();
    void copiesDoNotShareChanges();
    void streamBytes();
    void streamRoundTrip();
    void saveSplitsBetweenStores();
    void loadWithoutTimeoutHasNoLimit();
    void passwordGoesToSecretStore();
    void passwordNotKeptWithoutSecretStore();
    void plainPasswordMovedToSecretStore();
    void plainPasswordKeptWithoutSecretStore();
    void oneStoreKeepsPasswordThere();
    void changedLoginDropsOldSecret();
    void loadingNeverAsksTheSecretStore_data();
    void loadingNeverAsksTheSecretStore();
    void unreadPasswordSurvivesSaving();
    void plainPasswordSurvivesSavingWithoutSecretStore();
};

void tst_ServerConfiguration::effectiveUrl_data()
{
    QTest::addColumn<ServerConfiguration>("config");
    QTest::addColumn<QString>("expected");

    QTest::newRow("fqdn trimmed, default port")
        << server(QStringLiteral("  docs.example \t"), false, QString(), -1, false, QString(), QString())
        << QStringLiteral("http://docs.example:8080");
    QTest::newRow("explicit host and port")
        << server(QStringLiteral("docs.example"), true, QStringLiteral("10.0.0.5"), 9000, false, QString(), QString())
        << QStringLiteral("http://10.0.0.5:9000");
    QTest::newRow("explicit port, host from fqdn")
        << server(QStringLiteral(" docs.example "), true, QString(), 9000, false, QString(), QString())
        << QStringLiteral("http://docs.example:9000");
    QTest::newRow("explicit host ignored without flag")
        << server(QStringLiteral("docs.example"), false, QStringLiteral("10.0.0.5"), 9000, false, QString(), QString())
        << QStringLiteral("http://docs.example:8080");
    QTest::newRow("room appended to login")
        << server(QStringLiteral("docs.example"), false, QString(), -1, true, QStringLiteral("reader"), QStringLiteral("hall"))
        << QStringLiteral("http://reader%40hall:secret@docs.example:8080");
    QTest::newRow("login with room stays")
        << server(QStringLiteral("docs.example"), false, QString(), -1, true, QStringLiteral("login@otherroom"), QStringLiteral("hall"))
        << QStringLiteral("http://login%40otherroom:secret@docs.example:8080");
    QTest::newRow("empty login gets no room")
        << server(QStringLiteral("docs.example"), false, QString(), -1, true, QString(), QStringLiteral("hall"))
        << QStringLiteral("http://:secret@docs.example:8080");
    QTest::newRow("credentials ignored without flag")
        << server(QStringLiteral("docs.example"), false, QString(), -1, false, QStringLiteral("reader"), QStringLiteral("hall"))
        << QStringLiteral("http://docs.example:8080");
}

void tst_ServerConfiguration::effectiveUrl()
{
    QFETCH(ServerConfiguration, config);
    QFETCH(QString, expected);
    QCOMPARE(config.url().toString(), expected);
}

void tst_ServerConfiguration::setTimeoutFloor_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("stored");
    QTest::newRow("999") << 999 << 15000;
    QTest::newRow("1000") << 1000 << 1000;
    QTest::newRow("0") << 0 << 15000;
    QTest::newRow("negative") << -5 << 15000;
    QTest::newRow("30000") << 30000 << 30000;
}

void tst_ServerConfiguration::setTimeoutFloor()
{
    QFETCH(int, value);
    QFETCH(int, stored);
    ServerConfiguration c;
    c.setTimeout(value);
    QCOMPARE(c.timeout(), stored);
}

void tst_ServerConfiguration::sameServer_data()
{
    QTest::addColumn<ServerConfiguration>("other");
    QTest::addColumn<bool>("same");
    QTest::addColumn<bool>("equal");

    const ServerConfiguration base = fullServer();
    QTest::newRow("identical copy") << base << true << true;
    ServerConfiguration c = base;
    c.setTitle(QStringLiteral("Other title"));
    QTest::newRow("title only") << c << true << false;
    c = base;
    c.setTimeout(60000);
    QTest::newRow("timeout only") << c << true << false;
    c = base;
    c.setRoom(QStringLiteral("annex"));
    QTest::newRow("room") << c << false << false;
    c = base;
    c.address().setPort(9001);
    QTest::newRow("port") << c << false << false;
    c = base;
    c.address().setUserName(QStringLiteral("someone"));
    QTest::newRow("login") << c << false << false;
    c = base;
    c.setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    QTest::newRow("proxy") << c << false << false;
    c = base;
    c.setFqdn(QStringLiteral("DOCS.example"));
    QTest::newRow("fqdn case") << c << false << false;
}

void tst_ServerConfiguration::sameServer()
{
    QFETCH(ServerConfiguration, other);
    QFETCH(bool, same);
    QFETCH(bool, equal);
    const ServerConfiguration base = fullServer();
    QCOMPARE(base.sameServer(other), same);
    QCOMPARE(base == other, equal);
}

void tst_ServerConfiguration::matchesHost_data()
{
    QTest::addColumn<QString>("fqdn");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("matches");
    QTest::newRow("case differs") << QStringLiteral("Reader.Example") << QUrl(QStringLiteral("http://reader.example/doc")) << true;
    QTest::newRow("spaces around fqdn") << QStringLiteral(" reader.example ") << QUrl(QStringLiteral("http://reader.example")) << true;
    QTest::newRow("other host") << QStringLiteral("reader.example") << QUrl(QStringLiteral("http://other.example")) << false;
    QTest::newRow("address without host") << QStringLiteral("reader.example") << QUrl(QStringLiteral("/doc")) << true;
    QTest::newRow("empty fqdn, no host") << QString() << QUrl(QStringLiteral("/doc")) << false;
    QTest::newRow("empty fqdn") << QString() << QUrl(QStringLiteral("http://reader.example")) << false;
}

void tst_ServerConfiguration::matchesHost()
{
    QFETCH(QString, fqdn);
    QFETCH(QUrl, url);
    QFETCH(bool, matches);
    ServerConfiguration c;
    c.setFqdn(fqdn);
    QCOMPARE(c.matchesHost(url), matches);
}

void tst_ServerConfiguration::fromUrl()
{
    const ServerConfiguration withLogin(QUrl(QStringLiteral("http://reader:pw@docs.example:9000/x")));
    QCOMPARE(withLogin.fqdn(), QStringLiteral("docs.example"));
    QVERIFY(withLogin.useHostPort());
    QVERIFY(withLogin.useUserInfo());
    QCOMPARE(withLogin.timeout(), 15000);
    QCOMPARE(withLogin.url().port(), 9000);

    const ServerConfiguration anonymous(QUrl(QStringLiteral("http://docs.example/x")));
    QVERIFY(!anonymous.useUserInfo());
    QCOMPARE(anonymous.url().port(), 8080);
}

void tst_ServerConfiguration::mergeUrlKeepsExplicitHost()
{
    ServerConfiguration implicit;
    implicit.setFqdn(QStringLiteral("docs.example"));
    implicit.mergeUrl(QUrl(QStringLiteral("http://reader:pw@mirror.example:7000/doc")));
    QVERIFY(implicit.useHostPort());
    QVERIFY(implicit.useUserInfo());
    QCOMPARE(implicit.address().host(), QStringLiteral("mirror.example"));
    QCOMPARE(implicit.address().port(), 7000);
    QCOMPARE(implicit.address().password(), QStringLiteral("pw"));

    ServerConfiguration explicitHost = fullServer();
    explicitHost.mergeUrl(QUrl(QStringLiteral("http://mirror.example:7000/doc")));
    QCOMPARE(explicitHost.address().host(), QStringLiteral("10.0.0.5"));
    QCOMPARE(explicitHost.address().port(), 9000);
    QCOMPARE(explicitHost.address().userName(), QStringLiteral("reader")); // no user info to take
}

void tst_ServerConfiguration::mergeUrlLeavesStoredCredentialsBehind()
{
    // Another port of the same host is another server: nothing stored goes there.
    ServerConfiguration c = server(QStringLiteral("docs.example"), false, QString(), -1, true,
                                   QStringLiteral("reader"), QStringLiteral("hall"));
    c.mergeUrl(QUrl(QStringLiteral("http://docs.example:8081/doc")));
    QCOMPARE(c.url(), QUrl(QStringLiteral("http://docs.example:8081")));
    QVERIFY(!c.hasStoredCredentials());

    // The same server named with its port keeps them.
    ServerConfiguration same = server(QStringLiteral("docs.example"), false, QString(), -1, true,
                                      QStringLiteral("reader"), QStringLiteral("hall"));
    same.mergeUrl(QUrl(QStringLiteral("http://docs.example:8080/doc")));
    QCOMPARE(same.url(), QUrl(QStringLiteral("http://reader%40hall:secret@docs.example:8080")));
}

void tst_ServerConfiguration::isComplete_data()
{
    QTest::addColumn<ServerConfiguration>("config");
    QTest::addColumn<bool>("complete");
    const ServerConfiguration base = fullServer();
    QTest::newRow("complete") << base << true;
    ServerConfiguration c = base;
    c.setRoom(QString());
    QTest::newRow("no room") << c << false;
    c = base;
    c.address().setPassword(QString());
    QTest::newRow("stored login without password") << c << false;
    c.setUseUserInfo(false);
    QTest::newRow("password not needed") << c << true;
}

void tst_ServerConfiguration::isComplete()
{
    QFETCH(ServerConfiguration, config);
    QFETCH(bool, complete);
    QCOMPARE(config.isComplete(), complete);
}

void tst_ServerConfiguration::copiesDoNotShareChanges()
{
    const ServerConfiguration original = fullServer();
    ServerConfiguration copy = original;
    QVERIFY(copy == original);
    copy.address().setHost(QStringLiteral("changed.example"));
    QCOMPARE(original.address().host(), QStringLiteral("10.0.0.5"));
}

void tst_ServerConfiguration::streamBytes()
{
    ServerConfiguration c;
    c.setTitle(QStringLiteral("A"));
    c.setFqdn(QStringLiteral("h"));
    c.setRoom(QString());
    c.address() = QUrl(QStringLiteral("http://h:9"));
    c.setTimeout(20000);
    c.setUseHostPort(true);
    c.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));

    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_4);
    out << c;

    const QByteArray expected = QByteArray::fromHex(
        "00000002" "0041"          // title "A", UTF-16 big-endian
        "00000002" "0068"          // fqdn "h"
        "ffffffff"                 // room: null string
        "0000000a" "687474703a2f2f683a39" // address as its encoded form "http://h:9"
        "00004e20"                 // timeout 20000
        "01" "00"                  // useHostPort, useUserInfo
        "00000002");               // proxy type: none
    QCOMPARE(bytes.toHex(), expected.toHex());
}

void tst_ServerConfiguration::streamRoundTrip()
{
    const ServerConfiguration original = fullServer();
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_4);
        out << original;
    }
    ServerConfiguration read;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_4);
    in >> read;
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(read == original);

    // A cut-off stream gives whatever it holds, without failing.
    ServerConfiguration partial;
    QDataStream cut(bytes.left(7));
    cut >> partial;
    QVERIFY(partial.fqdn().isEmpty());
}

void tst_ServerConfiguration::saveSplitsBetweenStores()
{
    MemorySecretBackend secrets(false);
    {
        QSettings machine(QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
        QSettings user(QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
        fullServer().save(machine, user);
    }
    const QStringList machineKeys{"Title", "Fqdn", "Room", "UseHostPort", "Host", "Port", "Timeout", "Proxy/Type"};
    const QStringList userKeys{"UseUserInfo", "UserName"};
    for (const QString &key : machineKeys) {
        QVERIFY2(!ownValue(QSettings::SystemScope, key).isNull(), qPrintable(key));
        QVERIFY2(ownValue(QSettings::UserScope, key).isNull(), qPrintable(key));
    }
    for (const QString &key : userKeys) {
        QVERIFY2(!ownValue(QSettings::UserScope, key).isNull(), qPrintable(key));
        QVERIFY2(ownValue(QSettings::SystemScope, key).isNull(), qPrintable(key));
    }
    QCOMPARE(ownValue(QSettings::SystemScope, "Port").toInt(), 9000);
    QCOMPARE(ownValue(QSettings::SystemScope, "Proxy/Type").toInt(), int(QNetworkProxy::NoProxy));

    QSettings machine(QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    QSettings user(QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    ServerConfiguration loaded;
    loaded.load(machine, user);
    ServerConfiguration expected = fullServer();
    expected.address().setPassword(QString()); // no secret store in this test
    QVERIFY(loaded == expected);
}

void tst_ServerConfiguration::loadWithoutTimeoutHasNoLimit()
{
    QSettings machine(QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    QSettings user(QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    machine.setValue(QStringLiteral("Fqdn"), QStringLiteral("docs.example"));
    ServerConfiguration loaded;
    loaded.load(machine, user);
    QCOMPARE(loaded.timeout(), 0);
    QCOMPARE(loaded.address().port(), -1);
    QCOMPARE(loaded.proxy().type(), QNetworkProxy::DefaultProxy);
    QCOMPARE(loaded.url().port(), 8080);
}

void tst_ServerConfiguration::passwordGoesToSecretStore()
{
    MemorySecretBackend secrets;
    {
        QSettings machine(QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
        QSettings user(QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
        fullServer().save(machine, user);
    }
    QCOMPARE(ownValue(QSettings::UserScope, "Password").toString(), QString());
    QCOMPARE(ownValue(QSettings::UserScope, "PasswordStored").toBool(), true);
    QVERIFY(ownValue(QSettings::SystemScope, "Password").isNull());
    QCOMPARE(secrets.secrets.values(), QStringList{QStringLiteral("secret")});

    // Loading leaves the password where it is kept and says where that is.
    QSettings machine(QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    QSettings user(QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    ServerConfiguration loaded;
    loaded.load(machine, user);
    ServerConfiguration expected = fullServer();
    expected.address().setPassword(QString());
    QVERIFY(loaded == expected);
    QCOMPARE(secrets.secrets.value(loaded.passwordKey()), QStringLiteral("secret"));
    QVERIFY(loaded.isComplete()); // the password exists, only elsewhere
    QVERIFY(secrets.asked.filter(QStringLiteral("read ")).isEmpty());
    // It belongs to that login: another one typed in has none.
    loaded.address().setUserName(QStringLiteral("visitor"));
    QVERIFY(loaded.passwordKey().isEmpty());
    QVERIFY(!loaded.isComplete());
}

void tst_ServerConfiguration::passwordNotKeptWithoutSecretStore()
{
    MemorySecretBackend secrets(false);
    {
        QSettings machine(QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
        QSettings user(QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
        fullServer().save(machine, user);
    }
    QCOMPARE(ownValue(QSettings::UserScope, "Password").toString(), QString());
    QVERIFY(ownValue(QSettings::UserScope, "PasswordStored").isNull());
    QVERIFY(ownValue(QSettings::SystemScope, "Password").isNull());
}

void tst_ServerConfiguration::plainPasswordMovedToSecretStore()
{
    MemorySecretBackend secrets;
    {
        QSettings machine(QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
        QSettings user(QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
        machine.setValue(QStringLiteral("Fqdn"), QStringLiteral("docs.example"));
        user.setValue(QStringLiteral("UserName"), QStringLiteral("reader"));
        user.setValue(QStringLiteral("Password"), QStringLiteral("old plain"));
        markCredentials(user, docsExample());
        ServerConfiguration loaded;
        loaded.load(machine, user);
        QCOMPARE(loaded.address().password(), QStringLiteral("old plain"));
    }
    QCOMPARE(ownValue(QSettings::UserScope, "Password").toString(), QString());
    QCOMPARE(ownValue(QSettings::UserScope, "PasswordStored").toBool(), true);
    QCOMPARE(secrets.secrets.values(), QStringList{QStringLiteral("old plain")});

    QSettings machine(QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    QSettings user(QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    ServerConfiguration again;
    again.load(machine, user);
    QVERIFY(again.address().password().isEmpty());
    QCOMPARE(secrets.secrets.value(again.passwordKey()), QStringLiteral("old plain"));
}

void tst_ServerConfiguration::plainPasswordKeptWithoutSecretStore()
{
    MemorySecretBackend secrets(false);
    QSettings machine(QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    QSettings user(QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    user.setValue(QStringLiteral("Password"), QStringLiteral("old plain"));
    markCredentials(user, ServerConfiguration());
    ServerConfiguration loaded;
    loaded.load(machine, user);
    QCOMPARE(loaded.address().password(), QStringLiteral("old plain"));
    QCOMPARE(user.value(QStringLiteral("Password")).toString(), QStringLiteral("old plain"));
}

void tst_ServerConfiguration::oneStoreKeepsPasswordThere()
{
    MemorySecretBackend secrets;
    {
        QSettings machine(QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
        fullServer().save(machine, machine);
    }
    QCOMPARE(ownValue(QSettings::SystemScope, "Password").toString(), QStringLiteral("secret"));
    QCOMPARE(ownValue(QSettings::SystemScope, "UserName").toString(), QStringLiteral("reader"));
    QVERIFY(secrets.secrets.isEmpty());

    // A reader without credentials of their own sees the machine-wide ones.
    QSettings machine(QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    QSettings user(QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    ServerConfiguration loaded;
    loaded.load(machine, user);
    QCOMPARE(loaded.address().password(), QStringLiteral("secret"));
    QVERIFY(secrets.secrets.isEmpty());
}

void tst_ServerConfiguration::changedLoginDropsOldSecret()
{
    MemorySecretBackend secrets;
    QSettings machine(QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    QSettings user(QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    ServerConfiguration c = fullServer();
    c.save(machine, user);
    c.address().setUserName(QStringLiteral("another"));
    c.address().setPassword(QStringLiteral("other secret"));
    c.save(machine, user);
    QCOMPARE(secrets.secrets.values(), QStringList{QStringLiteral("other secret")});

    c.address().setPassword(QString());
    c.save(machine, user);
    QVERIFY(secrets.secrets.isEmpty());
    QVERIFY(user.value(QStringLiteral("PasswordStored")).isNull());
}

void tst_ServerConfiguration::loadingNeverAsksTheSecretStore_data()
{
    QTest::addColumn<bool>("kept");
    QTest::newRow("password in the secret store") << true;
    QTest::newRow("old plain password") << false;
}

void tst_ServerConfiguration::loadingNeverAsksTheSecretStore()
{
    QFETCH(bool, kept);
    // A secret service that never answers: loading must not wait for it.
    MemorySecretBackend secrets(MemorySecretBackend::Silent);
    QSettings machine(QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    QSettings user(QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    machine.setValue(QStringLiteral("Fqdn"), QStringLiteral("docs.example"));
    user.setValue(QStringLiteral("UserName"), QStringLiteral("reader"));
    user.setValue(QStringLiteral("Password"), kept ? QString() : QStringLiteral("old plain"));
    if (kept)
        user.setValue(QStringLiteral("PasswordStored"), true);
    markCredentials(user, docsExample());

    ServerConfiguration loaded;
    loaded.load(machine, user);
    QCOMPARE(loaded.address().userName(), QStringLiteral("reader"));
    QCOMPARE(loaded.address().password(), kept ? QString() : QStringLiteral("old plain"));
    QCOMPARE(loaded.passwordKey().isEmpty(), !kept);
    QVERIFY(secrets.asked.filter(QStringLiteral("read ")).isEmpty());
    // The plain password stays until a secret store confirms it has it.
    QCOMPARE(user.value(QStringLiteral("Password")).toString(), kept ? QString() : QStringLiteral("old plain"));
}

void tst_ServerConfiguration::unreadPasswordSurvivesSaving()
{
    MemorySecretBackend secrets;
    QSettings machine(QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    QSettings user(QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    fullServer().save(machine, user);
    ServerConfiguration loaded;
    loaded.load(machine, user);
    loaded.setTitle(QStringLiteral("Renamed"));
    loaded.save(machine, user);
    QCOMPARE(secrets.secrets.values(), QStringList{QStringLiteral("secret")});
    QCOMPARE(user.value(QStringLiteral("PasswordStored")).toBool(), true);
    ServerConfiguration again;
    again.load(machine, user);
    QCOMPARE(again.passwordKey(), loaded.passwordKey());
}

void tst_ServerConfiguration::plainPasswordSurvivesSavingWithoutSecretStore()
{
    MemorySecretBackend secrets(false);
    QSettings machine(QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    QSettings user(QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    machine.setValue(QStringLiteral("Fqdn"), QStringLiteral("docs.example"));
    user.setValue(QStringLiteral("UserName"), QStringLiteral("reader"));
    user.setValue(QStringLiteral("Password"), QStringLiteral("old plain"));
    markCredentials(user, docsExample());
    ServerConfiguration loaded;
    loaded.load(machine, user);
    loaded.setTitle(QStringLiteral("Renamed"));
    loaded.save(machine, user);
    QCOMPARE(user.value(QStringLiteral("Password")).toString(), QStringLiteral("old plain"));
    QVERIFY(user.value(QStringLiteral("PasswordStored")).isNull());
}

QTEST_GUILESS_MAIN(tst_ServerConfiguration)
#include "tst_serverconfiguration.moc"
