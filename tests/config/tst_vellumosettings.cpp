#include "config/vellumosettings.h"
#include "memorysecretbackend.h"
#include "testenvironment.h"

#include <QFile>
#include <QSettings>
#include <QtTest>

#include <unistd.h>

namespace {

QVariant ownValue(QSettings::Scope scope, const QString &key)
{
    QSettings s(QSettings::NativeFormat, scope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    s.setFallbacksEnabled(false);
    return s.value(QStringLiteral("1.80/") + key);
}

void setMachineValue(const QString &key, const QVariant &value)
{
    QSettings s(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    s.setValue(QStringLiteral("1.80/") + key, value);
}

ServerConfiguration server(const QString &fqdn, const QString &user)
{
    ServerConfiguration c;
    c.setTitle(fqdn.toUpper());
    c.setFqdn(fqdn);
    c.setRoom(QStringLiteral("hall"));
    c.setUseUserInfo(true);
    c.address().setUserName(user);
    c.address().setPassword(user + QStringLiteral("-pw"));
    return c;
}

// What reading the settings gives for servers whose passwords went to the
// secret store: the passwords stay there until a login reads them.
QList<ServerConfiguration> withoutPasswords(QList<ServerConfiguration> servers)
{
    for (ServerConfiguration &server : servers)
        server.address().setPassword(QString());
    return servers;
}

} // namespace

class tst_VellumoSettings : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_folders = TestEnvironment::isolateSettings();
        QStandardPaths::setTestModeEnabled(true);
    }

    void adminPassword_data();
    void adminPassword();
    void adminPasswordStoredAsDigest();
    void emptyAdminPasswordRemovesIt();
    void proxyTypeDefaultReadsAsNone_data();
    void proxyTypeDefaultReadsAsNone();
    void setProxyStoresAndApplies();
    void printExtendedStaysOff();
    void printTargetsRoundTrip();
    void defaults();
    void languageFallsBackToMachineWide();
    void serversSplitBetweenStores();
    void serversInSystemScope();
    void shrinkingServerListDropsRemovedServers();
    void userArrayLongerThanMachineArrayIsIgnored();
    void serversReadWithoutWaitingForSecretStore();
    void reorderedServersKeepTheirPasswords();
    void writable();
    void notWritableWhenFolderCannotBeCreated();
    void notWritableInReadOnlyFolder();

private:
    TestEnvironment::Folders m_folders;
};

void tst_VellumoSettings::adminPassword_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("none stored, empty given") << QString() << QString() << true;
    QTest::newRow("none stored, some given") << QString() << QStringLiteral("x") << false;
    QTest::newRow("same password") << QStringLiteral("Geheim-ü") << QStringLiteral("Geheim-ü") << true;
    QTest::newRow("other case") << QStringLiteral("Geheim-ü") << QStringLiteral("geheim-Ü") << false;
    QTest::newRow("empty given") << QStringLiteral("Geheim-ü") << QString() << false;
}

void tst_VellumoSettings::adminPassword()
{
    QFETCH(QString, stored);
    QFETCH(QString, given);
    QFETCH(bool, accepted);
    VellumoSettings settings;
    settings.setAdminPassword(stored);
    QCOMPARE(settings.hasAdminPassword(), !stored.isEmpty());
    QCOMPARE(settings.checkAdminPassword(given), accepted);
}

void tst_VellumoSettings::adminPasswordStoredAsDigest()
{
    VellumoSettings settings;
    settings.setAdminPassword(QStringLiteral("Geheim-ü"));
    // md5 of the UTF-8 bytes "Geheim-\xc3\xbc", worked out independently
    QCOMPARE(ownValue(QSettings::SystemScope, "AdminPassword").toString(),
             QString::fromLatin1(QCryptographicHash::hash("Geheim-\xc3\xbc", QCryptographicHash::Md5).toHex()));
    QCOMPARE(ownValue(QSettings::SystemScope, "AdminPassword").toString().size(), 32);
    setMachineValue(QStringLiteral("AdminPassword"), QStringLiteral("5f4dcc3b5aa765d61d8327deb882cf99"));
    QVERIFY(settings.checkAdminPassword(QStringLiteral("password")));
}

void tst_VellumoSettings::emptyAdminPasswordRemovesIt()
{
    VellumoSettings settings;
    settings.setAdminPassword(QStringLiteral("secret"));
    settings.setAdminPassword(QString());
    QVERIFY(!settings.hasAdminPassword());
    QVERIFY(ownValue(QSettings::SystemScope, "AdminPassword").isNull());
}

void tst_VellumoSettings::proxyTypeDefaultReadsAsNone_data()
{
    QTest::addColumn<QVariant>("storedType");
    QTest::addColumn<int>("type");
    QTest::newRow("nothing stored") << QVariant() << int(QNetworkProxy::NoProxy);
    QTest::newRow("default proxy") << QVariant(0) << int(QNetworkProxy::NoProxy);
    QTest::newRow("http") << QVariant(3) << int(QNetworkProxy::HttpProxy);
    QTest::newRow("socks5") << QVariant(1) << int(QNetworkProxy::Socks5Proxy);
}

void tst_VellumoSettings::proxyTypeDefaultReadsAsNone()
{
    QFETCH(QVariant, storedType);
    QFETCH(int, type);
    if (storedType.isValid()) {
        setMachineValue(QStringLiteral("Proxy/type"), storedType);
        setMachineValue(QStringLiteral("Proxy/host"), QStringLiteral("proxy.example"));
    }
    QCOMPARE(int(VellumoSettings().proxy().type()), type);
}

void tst_VellumoSettings::setProxyStoresAndApplies()
{
    VellumoSettings settings;
    const QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"), 3128,
                              QStringLiteral("agent"), QStringLiteral("pw"));
    settings.setProxy(proxy);
    QCOMPARE(settings.proxy(), proxy);
    QCOMPARE(QNetworkProxy::applicationProxy(), proxy);
    QCOMPARE(ownValue(QSettings::SystemScope, "Proxy/port").toInt(), 3128);
    QCOMPARE(ownValue(QSettings::SystemScope, "Proxy/password").toString(), QStringLiteral("pw"));
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

void tst_VellumoSettings::printExtendedStaysOff()
{
    VellumoSettings settings;
    settings.setPrintExtended(true);
    QVERIFY(!settings.printExtended());
    QCOMPARE(ownValue(QSettings::SystemScope, "Print/Extended").toBool(), true);
}

void tst_VellumoSettings::printTargetsRoundTrip()
{
    VellumoSettings settings;
    settings.setPrintType(2);
    settings.setHotFolders({QStringLiteral("/srv/a"), QStringLiteral("/srv/b")});
    const QList<FreeFlowProfile> profiles{{QStringLiteral("Colour"), QStringLiteral("/srv/ff"), QStringLiteral("D:\\ff")},
                                          {QStringLiteral("Mono"), QStringLiteral("/srv/mono"), QString()}};
    settings.setFreeFlowProfiles(profiles);
    QCOMPARE(settings.printType(), 2);
    QCOMPARE(settings.hotFolders(), (QStringList{QStringLiteral("/srv/a"), QStringLiteral("/srv/b")}));
    QCOMPARE(settings.freeFlowProfiles(), profiles);
    QCOMPARE(ownValue(QSettings::SystemScope, "Print/Free Flow/Profiles/2/Server Path").toString(), QString());
    QCOMPARE(ownValue(QSettings::SystemScope, "Print/Free Flow/Profiles/size").toInt(), 2);
}

void tst_VellumoSettings::defaults()
{
    VellumoSettings settings;
    QCOMPARE(settings.maxChannelCount(), 2);
    QVERIFY(!settings.eventLogEnabled());
    QVERIFY(!settings.debugOutput());
    QCOMPARE(settings.printType(), 0);
    QVERIFY(settings.servers().isEmpty());
    QVERIFY(settings.language().isEmpty());
    setMachineValue(QStringLiteral("maxChannelCount"), 4);
    QCOMPARE(settings.maxChannelCount(), 4);

    // The page cache is sized in megabytes machine-wide; a value that is no
    // positive number keeps the default.
    QCOMPARE(settings.pageCacheSize(), qint64(160) * 1024 * 1024);
    settings.setPageCacheSize(qint64(64) * 1024 * 1024);
    QCOMPARE(ownValue(QSettings::SystemScope, "Viewer/PageCacheSize").toInt(), 64);
    QCOMPARE(settings.pageCacheSize(), qint64(64) * 1024 * 1024);
    setMachineValue(QStringLiteral("Viewer/PageCacheSize"), QStringLiteral("lots"));
    QCOMPARE(settings.pageCacheSize(), qint64(160) * 1024 * 1024);
}

void tst_VellumoSettings::languageFallsBackToMachineWide()
{
    VellumoSettings installer;
    installer.setSystemScope(true);
    installer.setLanguage(QStringLiteral("de"));
    QCOMPARE(ownValue(QSettings::SystemScope, "Language/locale").toString(), QStringLiteral("de"));

    VellumoSettings reader;
    QCOMPARE(reader.language(), QStringLiteral("de"));
    reader.setLanguage(QStringLiteral("ru"));
    QCOMPARE(reader.language(), QStringLiteral("ru"));
    QCOMPARE(ownValue(QSettings::UserScope, "Language/locale").toString(), QStringLiteral("ru"));
    QCOMPARE(ownValue(QSettings::SystemScope, "Language/locale").toString(), QStringLiteral("de"));
}

void tst_VellumoSettings::serversSplitBetweenStores()
{
    MemorySecretBackend secrets;
    VellumoSettings settings;
    const QList<ServerConfiguration> list{server(QStringLiteral("a.example"), QStringLiteral("ann")),
                                          server(QStringLiteral("b.example"), QStringLiteral("bob"))};
    settings.setServers(list);
    QCOMPARE(settings.servers(), withoutPasswords(list));
    QCOMPARE(ownValue(QSettings::SystemScope, "Servers/size").toInt(), 2);
    QCOMPARE(ownValue(QSettings::SystemScope, "Servers/2/Fqdn").toString(), QStringLiteral("b.example"));
    QVERIFY(ownValue(QSettings::SystemScope, "Servers/2/UserName").isNull());
    QCOMPARE(ownValue(QSettings::UserScope, "Servers/2/UserName").toString(), QStringLiteral("bob"));
    QVERIFY(ownValue(QSettings::UserScope, "Servers/2/Fqdn").isNull());
    QCOMPARE(ownValue(QSettings::UserScope, "Servers/2/Password").toString(), QString());
    QCOMPARE(secrets.secrets.size(), 2);
}

void tst_VellumoSettings::serversInSystemScope()
{
    MemorySecretBackend secrets;
    VellumoSettings settings;
    settings.setSystemScope(true);
    settings.setServers({server(QStringLiteral("a.example"), QStringLiteral("ann"))});
    QCOMPARE(ownValue(QSettings::SystemScope, "Servers/1/UserName").toString(), QStringLiteral("ann"));
    QCOMPARE(ownValue(QSettings::SystemScope, "Servers/1/Password").toString(), QStringLiteral("ann-pw"));
    QVERIFY(ownValue(QSettings::UserScope, "Servers/size").isNull());
    QVERIFY(secrets.secrets.isEmpty());
    QCOMPARE(VellumoSettings().servers(), (QList<ServerConfiguration>{server(QStringLiteral("a.example"), QStringLiteral("ann"))}));
}

void tst_VellumoSettings::shrinkingServerListDropsRemovedServers()
{
    MemorySecretBackend secrets;
    VellumoSettings settings;
    settings.setServers({server(QStringLiteral("a.example"), QStringLiteral("ann")),
                         server(QStringLiteral("b.example"), QStringLiteral("bob")),
                         server(QStringLiteral("c.example"), QStringLiteral("cid"))});
    QCOMPARE(secrets.secrets.size(), 3);
    const QList<ServerConfiguration> one{server(QStringLiteral("c.example"), QStringLiteral("cid"))};
    settings.setServers(one);
    QCOMPARE(settings.servers(), withoutPasswords(one));
    QCOMPARE(ownValue(QSettings::SystemScope, "Servers/size").toInt(), 1);
    // Removed servers leave neither settings nor secrets behind.
    QVERIFY(ownValue(QSettings::SystemScope, "Servers/3/Fqdn").isNull());
    QVERIFY(ownValue(QSettings::UserScope, "Servers/3/UserName").isNull());
    QCOMPARE(secrets.secrets.values(), QStringList{QStringLiteral("cid-pw")});

    settings.setServers({});
    QVERIFY(settings.servers().isEmpty());
    QVERIFY(secrets.secrets.isEmpty());
}

void tst_VellumoSettings::userArrayLongerThanMachineArrayIsIgnored()
{
    MemorySecretBackend secrets(false);
    setMachineValue(QStringLiteral("Servers/size"), 1);
    setMachineValue(QStringLiteral("Servers/1/Fqdn"), QStringLiteral("a.example"));
    QSettings user(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    user.setValue(QStringLiteral("1.80/Servers/size"), 3);
    user.setValue(QStringLiteral("1.80/Servers/1/UserName"), QStringLiteral("ann"));
    user.sync();
    const QList<ServerConfiguration> list = VellumoSettings().servers();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().address().userName(), QStringLiteral("ann"));
}

void tst_VellumoSettings::writable()
{
    VellumoSettings settings;
    QVERIFY(settings.isWritable());
    settings.setEventLogEnabled(true);
    QVERIFY(settings.isWritable()); // the file exists now
}

void tst_VellumoSettings::notWritableWhenFolderCannotBeCreated()
{
    // A file where the settings folder should be: nobody can create it.
    const QString blocker = m_folders.system + QStringLiteral("/blocker");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, blocker + QStringLiteral("/etc"));
    QVERIFY(!VellumoSettings().isWritable());
}

void tst_VellumoSettings::notWritableInReadOnlyFolder()
{
    if (::geteuid() == 0)
        QSKIP("root may write into read-only folders");
    QFile::setPermissions(m_folders.system, QFile::ReadOwner | QFile::ExeOwner);
    const bool writable = VellumoSettings().isWritable();
    QFile::setPermissions(m_folders.system, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!writable);
}

void tst_VellumoSettings::serversReadWithoutWaitingForSecretStore()
{
    {
        MemorySecretBackend kept;
        VellumoSettings().setServers({server(QStringLiteral("a.example"), QStringLiteral("ann"))});
    }
    // Now the secret service hangs: reading the settings must not notice.
    MemorySecretBackend silent(MemorySecretBackend::Silent);
    const QList<ServerConfiguration> list = VellumoSettings().servers();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().address().userName(), QStringLiteral("ann"));
    QVERIFY(!list.first().passwordKey().isEmpty());
    QVERIFY(silent.asked.isEmpty());
}

void tst_VellumoSettings::reorderedServersKeepTheirPasswords()
{
    MemorySecretBackend secrets;
    VellumoSettings settings;
    settings.setServers({server(QStringLiteral("a.example"), QStringLiteral("ann")),
                         server(QStringLiteral("b.example"), QStringLiteral("bob")),
                         server(QStringLiteral("c.example"), QStringLiteral("cid"))});
    // The servers page hands back what it read: passwords not loaded.
    const QList<ServerConfiguration> read = settings.servers();
    settings.setServers({read.at(2), read.at(0)});

    const QList<ServerConfiguration> again = settings.servers();
    QCOMPARE(again.size(), 2);
    QCOMPARE(secrets.secrets.value(again.at(0).passwordKey()), QStringLiteral("cid-pw"));
    QCOMPARE(secrets.secrets.value(again.at(1).passwordKey()), QStringLiteral("ann-pw"));
    QCOMPARE(secrets.secrets.size(), 2);
}

QTEST_GUILESS_MAIN(tst_VellumoSettings)
#include "tst_vellumosettings.moc"
