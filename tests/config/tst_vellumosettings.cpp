#include "config/vellumosettings.h"
#include "credentialmark.h"
#include "memorysecretbackend.h"
#include "testenvironment.h"

#include <QFile>
#include <QSettings>
#include <QtTest>

#include <functional>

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
    void machineWideCredentialsStayWithTheirServer_data();
    void machineWideCredentialsStayWithTheirServer();
    void credentialsBesideAnotherServerAreIgnored();
    void unmarkedCredentialsOnlyOfferTheirLogin();
    void changedServerLeavesSharedCredentialsBehind();
    void twoViewersSaveAtOnce();
    void unchangedListWritesNothing();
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
    // So is the thumbnail cache beside it.
    QCOMPARE(settings.thumbnailCacheSize(), qint64(16) * 1024 * 1024);
    settings.setThumbnailCacheSize(qint64(4) * 1024 * 1024);
    QCOMPARE(ownValue(QSettings::SystemScope, "Viewer/ThumbnailCacheSize").toInt(), 4);
    QCOMPARE(settings.thumbnailCacheSize(), qint64(4) * 1024 * 1024);
    setMachineValue(QStringLiteral("Viewer/ThumbnailCacheSize"), QStringLiteral("-3"));
    QCOMPARE(settings.thumbnailCacheSize(), qint64(16) * 1024 * 1024);

    // Large print jobs are confirmed above a machine-wide number of sheets.
    QCOMPARE(settings.printConfirmAbove(), 50);
    settings.setPrintConfirmAbove(200);
    QCOMPARE(ownValue(QSettings::SystemScope, "Print/ConfirmAbove").toInt(), 200);
    QCOMPARE(settings.printConfirmAbove(), 200);
    setMachineValue(QStringLiteral("Print/ConfirmAbove"), QStringLiteral("many"));
    QCOMPARE(settings.printConfirmAbove(), 50);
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
    ServerConfiguration a;
    a.setFqdn(QStringLiteral("a.example"));
    user.beginGroup(QStringLiteral("1.80/Servers/1"));
    markCredentials(user, a);
    user.endGroup();
    user.sync();
    const QList<ServerConfiguration> list = VellumoSettings().servers();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().address().userName(), QStringLiteral("ann"));
}

namespace {

ServerConfiguration plainServer(const QString &fqdn)
{
    ServerConfiguration c;
    c.setTitle(fqdn.toUpper());
    c.setFqdn(fqdn);
    c.setRoom(QStringLiteral("hall"));
    return c;
}

int indexOfFqdn(const QList<ServerConfiguration> &servers, const QString &fqdn)
{
    for (int i = 0; i < servers.size(); ++i) {
        if (servers.at(i).fqdn() == fqdn)
            return i;
    }
    return -1;
}

using ListEdit = std::function<void(QList<ServerConfiguration> &)>;

} // namespace

Q_DECLARE_METATYPE(ListEdit)

void tst_VellumoSettings::machineWideCredentialsStayWithTheirServer_data()
{
    QTest::addColumn<bool>("marked");
    QTest::addColumn<ListEdit>("edit");
    const QString archive = QStringLiteral("archive.example");
    auto at = [archive](const QList<ServerConfiguration> &list) { return indexOfFqdn(list, archive); };
    const ListEdit moveDown = [at](QList<ServerConfiguration> &list) { list.move(at(list), at(list) + 1); };
    const ListEdit anotherToTop = [](QList<ServerConfiguration> &list) { list.move(2, 0); };
    const ListEdit remove = [at](QList<ServerConfiguration> &list) { list.removeAt(at(list)); };
    const ListEdit rename = [at](QList<ServerConfiguration> &list) {
        list[at(list)].setTitle(QStringLiteral("Archive, new title"));
        list.move(at(list), 2);
    };
    const ListEdit addMoveTopDelete = [at](QList<ServerConfiguration> &list) {
        list.append(plainServer(QStringLiteral("test.example")));
        list.move(list.size() - 1, 0);
        list.removeAt(at(list));
    };
    const ListEdit dragToEnd = [at](QList<ServerConfiguration> &list) {
        // A drop inserts a copy, then the view removes the dragged row.
        const int from = at(list);
        list.append(ServerConfiguration(list.at(from)));
        list.removeAt(from);
    };
    for (const bool marked : {true, false}) {
        const char *suffix = marked ? "" : ", written by an older version";
        QTest::addRow("moved down%s", suffix) << marked << moveDown;
        QTest::addRow("another moved to the top%s", suffix) << marked << anotherToTop;
        QTest::addRow("deleted%s", suffix) << marked << remove;
        QTest::addRow("renamed and moved%s", suffix) << marked << rename;
        QTest::addRow("added, moved to the top, deleted%s", suffix) << marked << addMoveTopDelete;
        QTest::addRow("dragged to the end%s", suffix) << marked << dragToEnd;
    }
}

void tst_VellumoSettings::machineWideCredentialsStayWithTheirServer()
{
    QFETCH(bool, marked);
    QFETCH(ListEdit, edit);
    MemorySecretBackend secrets;
    const QString archive = QStringLiteral("archive.example");
    {
        // A deployment gives the reading room's shared login to its first server.
        VellumoSettings installer;
        installer.setSystemScope(true);
        ServerConfiguration shared = server(archive, QStringLiteral("shared-reader"));
        installer.setServers({shared, plainServer(QStringLiteral("beta.example")),
                              plainServer(QStringLiteral("gamma.example"))});
    }
    if (!marked) {
        // Marked as an earlier version did, without host, port and proxy.
        QSettings machine(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
        for (const char *key : {"CredentialsHost", "CredentialsPort", "CredentialsProxy"})
            machine.remove(QStringLiteral("1.80/Servers/1/") + QLatin1String(key));
    }

    // The administrator edits the list in the settings dialog. Credentials
    // whose server is not certain are not used, only their login offered.
    VellumoSettings administrator;
    QList<ServerConfiguration> list = administrator.servers();
    QCOMPARE(list.first().address().password(), marked ? QStringLiteral("shared-reader-pw") : QString());
    QCOMPARE(list.first().unconfirmedLogin(), marked ? QString() : QStringLiteral("shared-reader"));
    edit(list);
    administrator.setServers(list);
    const bool kept = indexOfFqdn(list, archive) != -1;

    // Neither copied into the administrator's own store nor hidden there.
    for (int i = 1; i <= list.size(); ++i) {
        for (const char *key : {"UserName", "Password", "UseUserInfo", "PasswordStored"})
            QVERIFY2(ownValue(QSettings::UserScope, QStringLiteral("Servers/%1/%2").arg(i).arg(key)).isNull(), key);
    }
    QVERIFY(secrets.secrets.isEmpty());

    // Every reader of the machine, with a store of their own.
    QTemporaryDir otherReader;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, otherReader.path());
    const QList<ServerConfiguration> seen = VellumoSettings().servers();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folders.user);
    QCOMPARE(seen.size(), list.size());
    for (const ServerConfiguration &configuration : seen) {
        const bool own = marked && configuration.fqdn() == archive;
        QCOMPARE(configuration.useUserInfo(), own);
        QCOMPARE(configuration.address().userName(), own ? QStringLiteral("shared-reader") : QString());
        QCOMPARE(configuration.address().password(), own ? QStringLiteral("shared-reader-pw") : QString());
    }
    QCOMPARE(indexOfFqdn(seen, archive) != -1, kept);
    if (!kept) {
        // Deleting the server deleted its credentials.
        QSettings machine(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
        QFile file(machine.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("shared-reader"));
    }
}

void tst_VellumoSettings::credentialsBesideAnotherServerAreIgnored()
{
    // Another version or another user's dialog rewrote the list and left
    // the credentials of the first server where they were.
    MemorySecretBackend secrets(false);
    setMachineValue(QStringLiteral("Servers/size"), 1);
    setMachineValue(QStringLiteral("Servers/1/Fqdn"), QStringLiteral("test.example"));
    setMachineValue(QStringLiteral("Servers/1/Room"), QStringLiteral("hall"));
    setMachineValue(QStringLiteral("Servers/1/UseUserInfo"), true);
    setMachineValue(QStringLiteral("Servers/1/UserName"), QStringLiteral("shared-reader"));
    setMachineValue(QStringLiteral("Servers/1/Password"), QStringLiteral("secret"));
    setMachineValue(QStringLiteral("Servers/1/CredentialsFqdn"), QStringLiteral("archive.example"));
    setMachineValue(QStringLiteral("Servers/1/CredentialsRoom"), QStringLiteral("hall"));
    const ServerConfiguration loaded = VellumoSettings().servers().value(0);
    QCOMPARE(loaded.fqdn(), QStringLiteral("test.example"));
    QVERIFY(!loaded.useUserInfo());
    QVERIFY(loaded.address().userName().isEmpty());
    QVERIFY(loaded.address().password().isEmpty());
}

// A login an earlier version kept beside whichever server stood there: the
// password is neither sent, nor handed to the secret store under this
// server's name, nor taken out of the file.
void tst_VellumoSettings::unmarkedCredentialsOnlyOfferTheirLogin()
{
    MemorySecretBackend secrets;
    setMachineValue(QStringLiteral("Servers/size"), 1);
    setMachineValue(QStringLiteral("Servers/1/Fqdn"), QStringLiteral("b.example"));
    QSettings user(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    user.setValue(QStringLiteral("1.80/Servers/1/UseUserInfo"), true);
    user.setValue(QStringLiteral("1.80/Servers/1/UserName"), QStringLiteral("bob"));
    user.setValue(QStringLiteral("1.80/Servers/1/Password"), QStringLiteral("own-pw"));
    user.sync();
    const ServerConfiguration loaded = VellumoSettings().servers().value(0);
    QVERIFY(!loaded.useUserInfo());
    QVERIFY(loaded.address().userName().isEmpty());
    QVERIFY(loaded.address().password().isEmpty());
    QVERIFY(loaded.url().userInfo().isEmpty());
    QCOMPARE(loaded.unconfirmedLogin(), QStringLiteral("bob"));
    QVERIFY(secrets.asked.isEmpty());
    QCOMPARE(ownValue(QSettings::UserScope, "Servers/1/Password").toString(), QStringLiteral("own-pw"));
}

// A deployment's shared login is the server's as it was deployed: after its
// host changed (without the settings page's question), it is neither kept
// beside it nor copied into the reader's store.
void tst_VellumoSettings::changedServerLeavesSharedCredentialsBehind()
{
    MemorySecretBackend secrets;
    {
        VellumoSettings installer;
        installer.setSystemScope(true);
        installer.setServers({server(QStringLiteral("a.example"), QStringLiteral("shared"))});
    }
    VellumoSettings settings;
    const QList<ServerConfiguration> loaded = settings.servers();
    QCOMPARE(loaded.value(0).address().password(), QStringLiteral("shared-pw"));
    QList<ServerConfiguration> moved = loaded;
    moved[0].setUseHostPort(true);
    moved[0].address().setHost(QStringLiteral("10.0.0.9"));
    QVERIFY(settings.updateServers(moved, loaded));
    const ServerConfiguration again = settings.servers().value(0);
    QCOMPARE(again.address().host(), QStringLiteral("10.0.0.9"));
    QVERIFY(again.address().userName().isEmpty());
    QVERIFY(again.address().password().isEmpty());
    QVERIFY(ownValue(QSettings::SystemScope, "Servers/1/Password").isNull());
    for (const char *key : {"UserName", "Password", "PasswordStored"})
        QVERIFY2(ownValue(QSettings::UserScope, QStringLiteral("Servers/1/") + QLatin1String(key)).isNull(), key);
    QVERIFY(secrets.secrets.isEmpty());
}

// Two viewers on one PC, both with the dialog open on the same list: each
// save keeps what the other saved.
void tst_VellumoSettings::twoViewersSaveAtOnce()
{
    MemorySecretBackend secrets;
    VellumoSettings().setServers({server(QStringLiteral("a.example"), QStringLiteral("ann")),
                                  server(QStringLiteral("b.example"), QStringLiteral("bob"))});
    VellumoSettings first;
    VellumoSettings second;
    const QList<ServerConfiguration> seenByFirst = first.servers();
    const QList<ServerConfiguration> seenBySecond = second.servers();

    QList<ServerConfiguration> login = seenByFirst;
    login[0].address().setUserName(QStringLiteral("anna"));
    login[0].address().setPassword(QStringLiteral("anna-pw"));
    QVERIFY(first.updateServers(login, seenByFirst));
    QList<ServerConfiguration> retitled = seenBySecond;
    retitled[1].setTitle(QStringLiteral("Branch"));
    retitled[1].setTimeout(60000);
    QVERIFY(second.updateServers(retitled, seenBySecond));

    const QList<ServerConfiguration> both = VellumoSettings().servers();
    QCOMPARE(both.size(), 2);
    QCOMPARE(both.at(0).address().userName(), QStringLiteral("anna"));
    QCOMPARE(secrets.secrets.value(both.at(0).passwordKey()), QStringLiteral("anna-pw"));
    QCOMPARE(both.at(0).title(), QStringLiteral("A.EXAMPLE"));
    QCOMPARE(both.at(1).title(), QStringLiteral("Branch"));
    QCOMPARE(both.at(1).timeout(), 60000);
    QCOMPARE(both.at(1).address().userName(), QStringLiteral("bob"));
}

void tst_VellumoSettings::unchangedListWritesNothing()
{
    MemorySecretBackend secrets;
    VellumoSettings settings;
    settings.setServers({server(QStringLiteral("a.example"), QStringLiteral("ann"))});
    const QList<ServerConfiguration> loaded = settings.servers();
    QSettings machine(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    QSettings user(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Korvane"), QStringLiteral("Vellumo"));
    const auto bytes = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray machineBefore = bytes(machine.fileName());
    const QByteArray userBefore = bytes(user.fileName());
    const QDateTime written = QFileInfo(user.fileName()).lastModified();
    secrets.asked.clear();
    QVERIFY(settings.updateServers(loaded, loaded));
    QCOMPARE(bytes(machine.fileName()), machineBefore);
    QCOMPARE(bytes(user.fileName()), userBefore);
    QCOMPARE(QFileInfo(user.fileName()).lastModified(), written);
    QVERIFY(secrets.asked.isEmpty());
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
