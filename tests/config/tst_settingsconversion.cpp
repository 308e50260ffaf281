#include "config/vellumosettings.h"
#include "memorysecretbackend.h"
#include "testenvironment.h"

#include <QSettings>
#include <QtTest>

namespace {

using Values = QMap<QString, QVariant>;

void write(QSettings::Scope scope, const Values &values)
{
    QSettings s(QSettings::NativeFormat, scope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        s.setValue(it.key(), it.value());
}

QSettings *own(QSettings::Scope scope)
{
    auto *s = new QSettings(QSettings::NativeFormat, scope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    s->setFallbacksEnabled(false);
    return s;
}

} // namespace

class tst_SettingsConversion : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_folders = TestEnvironment::isolateSettings();
        QStandardPaths::setTestModeEnabled(true);
    }
    void cleanup() { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy)); }

    void server_data();
    void server();
    void proxy_data();
    void proxy();
    void eventLogAndWindow();
    void nothingOldNothingWritten();
    void currentLayoutStopsConversion();
    void unwritableMachineStoreKeepsOldValues();

private:
    TestEnvironment::Folders m_folders;
};

void tst_SettingsConversion::server_data()
{
    QTest::addColumn<Values>("machine");
    QTest::addColumn<Values>("user");
    QTest::addColumn<QString>("fqdn");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<bool>("useUserInfo");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("room");

    const Values host{{"connection/host", "docs.example"}, {"connection/port", 9000}};
    QTest::newRow("login with room")
        << host << Values{{"auth/policy", 2}, {"auth/username", "reader@hall"}, {"auth/password", "pw"}}
        << "docs.example" << 9000 << 15000 << true << "reader" << "hall";
    QTest::newRow("login without room")
        << host << Values{{"auth/policy", 1}, {"auth/username", "reader"}}
        << "docs.example" << 9000 << 15000 << false << "reader" << "4";
    QTest::newRow("second @ ends the room")
        << host << Values{{"auth/username", "reader@hall@x"}}
        << "docs.example" << 9000 << 15000 << false << "reader" << "hall";
    QTest::newRow("timeout 0 seconds")
        << Values{{"connection/host", "docs.example"}, {"connection/timeout", 0}} << Values()
        << "docs.example" << -1 << 15000 << false << "" << "4";
    QTest::newRow("timeout 30 seconds")
        << Values{{"connection/host", "docs.example"}, {"connection/timeout", 30}} << Values()
        << "docs.example" << -1 << 30000 << false << "" << "4";
    QTest::newRow("only per-user login")
        << Values() << Values{{"auth/username", "reader"}}
        << "" << -1 << 15000 << false << "reader" << "4";
}

void tst_SettingsConversion::server()
{
    QFETCH(Values, machine);
    QFETCH(Values, user);
    QFETCH(QString, fqdn);
    QFETCH(int, port);
    QFETCH(int, timeout);
    QFETCH(bool, useUserInfo);
    QFETCH(QString, userName);
    QFETCH(QString, room);
    MemorySecretBackend secrets;
    write(QSettings::SystemScope, machine);
    write(QSettings::UserScope, user);

    VellumoSettings settings;
    settings.convert();

    const QList<ServerConfiguration> servers = settings.servers();
    QCOMPARE(servers.size(), 1);
    const ServerConfiguration &s = servers.first();
    QCOMPARE(s.title(), QStringLiteral("Default"));
    QCOMPARE(s.fqdn(), fqdn);
    QCOMPARE(s.address().host(), fqdn);
    QCOMPARE(s.address().port(), port);
    QVERIFY(!s.useHostPort());
    QCOMPARE(s.timeout(), timeout);
    QCOMPARE(s.useUserInfo(), useUserInfo);
    QCOMPARE(s.address().userName(), userName);
    QCOMPARE(secrets.passwordOf(s), user.value("auth/password").toString());
    QCOMPARE(s.room(), room);

    // The old layout is gone from both stores.
    std::unique_ptr<QSettings> machineStore(own(QSettings::SystemScope));
    std::unique_ptr<QSettings> userStore(own(QSettings::UserScope));
    QCOMPARE(machineStore->childGroups(), QStringList{QStringLiteral("1.80")});
    QVERIFY(!userStore->childGroups().contains(QStringLiteral("auth")));
}

void tst_SettingsConversion::proxy_data()
{
    QTest::addColumn<Values>("old");
    QTest::addColumn<QNetworkProxy>("expected");
    QTest::newRow("http with credentials")
        << Values{{"Proxy/type", 1}, {"Proxy/host", "proxy.example"}, {"Proxy/port", 3128},
                  {"Proxy/authentication", true}, {"Proxy/username", "agent"}, {"Proxy/password", "pw"}}
        << QNetworkProxy(QNetworkProxy::HttpProxy, "proxy.example", 3128, "agent", "pw");
    QTest::newRow("credentials not in use")
        << Values{{"Proxy/type", 2}, {"Proxy/host", "proxy.example"}, {"Proxy/username", "agent"}}
        << QNetworkProxy(QNetworkProxy::Socks5Proxy, "proxy.example", 1080);
    QTest::newRow("type 0 keeps host")
        << Values{{"Proxy/type", 0}, {"Proxy/host", "proxy.example"}, {"Proxy/port", 8000}}
        << QNetworkProxy(QNetworkProxy::NoProxy, "proxy.example", 8000);
}

void tst_SettingsConversion::proxy()
{
    QFETCH(Values, old);
    QFETCH(QNetworkProxy, expected);
    write(QSettings::SystemScope, old);
    VellumoSettings settings;
    settings.convert();
    QCOMPARE(settings.proxy(), expected);
    QCOMPARE(QNetworkProxy::applicationProxy(), expected);
    QVERIFY(settings.servers().isEmpty());
    std::unique_ptr<QSettings> machineStore(own(QSettings::SystemScope));
    QCOMPARE(machineStore->childGroups(), QStringList{QStringLiteral("1.80")});
}

void tst_SettingsConversion::eventLogAndWindow()
{
    write(QSettings::SystemScope, {{"Log/Enabled", true}, {"main window/geometry", QByteArray("machine")}});
    write(QSettings::UserScope, {{"Main window/geometry", QByteArray("\x01\x02", 2)},
                                 {"Main window/state", QByteArray("\x03", 1)},
                                 {"Main window/expanders/top/expanded", true},
                                 {"Main window/expanders/left/expanded", false},
                                 {"Main window/expanders/left/current", 2}});
    VellumoSettings settings;
    settings.convert();
    QVERIFY(settings.eventLogEnabled());

    std::unique_ptr<QSettings> user(own(QSettings::UserScope));
    user->beginGroup(QStringLiteral("1.80/Main window"));
    QCOMPARE(user->value(QStringLiteral("geometry")).toByteArray(), QByteArray("\x01\x02", 2));
    QCOMPARE(user->value(QStringLiteral("state")).toByteArray(), QByteArray("\x03", 1));
    QCOMPARE(user->value(QStringLiteral("Toolbar/Visible")).toBool(), true);
    QCOMPARE(user->value(QStringLiteral("Panels/Visible")).toBool(), false);
    QCOMPARE(user->value(QStringLiteral("Panels/Current")).toInt(), 2);
    user->endGroup();
    QCOMPARE(user->childGroups(), QStringList{QStringLiteral("1.80")});
    std::unique_ptr<QSettings> machine(own(QSettings::SystemScope));
    QCOMPARE(machine->childGroups(), QStringList{QStringLiteral("1.80")});
}

void tst_SettingsConversion::nothingOldNothingWritten()
{
    VellumoSettings settings;
    settings.convert();
    std::unique_ptr<QSettings> machine(own(QSettings::SystemScope));
    QVERIFY(machine->allKeys().isEmpty());
}

void tst_SettingsConversion::currentLayoutStopsConversion()
{
    write(QSettings::SystemScope, {{"1.80/maxChannelCount", 3}, {"connection/host", "docs.example"},
                                   {"Proxy/type", 1}, {"Log/Enabled", true}});
    write(QSettings::UserScope, {{"auth/username", "reader"}});
    VellumoSettings settings;
    settings.convert();
    std::unique_ptr<QSettings> machine(own(QSettings::SystemScope));
    QCOMPARE(machine->allKeys().size(), 4);
    QCOMPARE(machine->childGroups().size(), 4);
    std::unique_ptr<QSettings> user(own(QSettings::UserScope));
    QCOMPARE(user->allKeys(), QStringList{QStringLiteral("auth/username")});
}

void tst_SettingsConversion::unwritableMachineStoreKeepsOldValues()
{
    write(QSettings::SystemScope, {{"connection/host", "docs.example"}});
    write(QSettings::UserScope, {{"auth/username", "reader@hall"}, {"auth/password", "pw"}});
    // The machine-wide folder cannot be created: as for a reader without
    // administrator rights.
    QFile blocker(m_folders.system + QStringLiteral("/blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString oldSystem = m_folders.system;
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, blocker.fileName());
    VellumoSettings settings;
    QVERIFY(!settings.isWritable());
    settings.convert();
    std::unique_ptr<QSettings> user(own(QSettings::UserScope));
    QCOMPARE(user->value(QStringLiteral("auth/username")).toString(), QStringLiteral("reader@hall"));
    QCOMPARE(user->value(QStringLiteral("auth/password")).toString(), QStringLiteral("pw"));

    // Once the store can be written the conversion happens.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, oldSystem);
    MemorySecretBackend secrets;
    settings.convert();
    QCOMPARE(secrets.passwordOf(settings.servers().value(0)), QStringLiteral("pw"));
    QVERIFY(!user->contains(QStringLiteral("auth/username")));
}

QTEST_GUILESS_MAIN(tst_SettingsConversion)
#include "tst_settingsconversion.moc"
