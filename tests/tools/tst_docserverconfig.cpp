// The document server's configuration: what a good file gives, the clear
// error a bad one gets, and how rights entries combine.

#include "docserver/docserverconfig.h"
#include "docserver/passworddigest.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(DocumentRights)

namespace {

DocumentRights rights(quint32 level, bool print, bool printEx, bool download, int maxOrder)
{
    DocumentRights r;
    r.readLevel = level;
    r.printRight = print;
    r.printExRight = printEx;
    r.downloadRight = download;
    r.maxOrderPages = maxOrder;
    return r;
}

} // namespace

class tst_DocServerConfig : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_digest;

    QJsonObject user(const QString &name, const QString &room = QStringLiteral("main")) const
    {
        return {{"name", name}, {"room", room}, {"password", m_digest}};
    }

    // Documents folder "docs" beside the (imagined) configuration file.
    QJsonObject base() const
    {
        return {
            {"documents", "docs"},
            {"rooms", QJsonArray{QJsonObject{{"name", "main"}, {"title", "Main room"}},
                                 QJsonObject{{"name", "annex"}, {"blocked", true}}}},
            {"users", QJsonArray{user("ann"), user("bob", "annex")}},
        };
    }

    bool parse(const QJsonObject &root, DocServerConfig *config, QString *error) const
    {
        return config->parse(QJsonDocument(root).toJson(), m_dir.path(), error);
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("docs")));
        m_digest = PasswordDigest::make(QStringLiteral("pw"), 1000);
    }

    void readsAFullConfiguration()
    {
        QJsonObject root = base();
        root.insert("listen", QJsonObject{{"address", "0.0.0.0"}, {"port", 9123}});
        root.insert("database", "state/baskets.sqlite");
        root.insert("clientVersion", 13700);
        root.insert("pageCacheMegabytes", 8);
        QJsonArray users = root.value("users").toArray();
        users.append(QJsonObject{{"name", "cid"},        {"displayName", "Cid Reader"},
                                 {"room", "main"},       {"password", m_digest},
                                 {"blocked", true},      {"printDelegated", true}});
        root.insert("users", users);

        DocServerConfig config;
        QString error;
        QVERIFY2(parse(root, &config, &error), qPrintable(error));
        QCOMPARE(config.listenAddress(), QHostAddress(QStringLiteral("0.0.0.0")));
        QCOMPARE(config.port(), quint16(9123));
        QCOMPARE(config.documentsFolder(), QDir(m_dir.path()).filePath("docs"));
        QCOMPARE(config.databaseFile(), QDir(m_dir.path()).filePath("state/baskets.sqlite"));
        QCOMPARE(config.clientVersion(), 13700);
        QCOMPARE(config.pageCacheBytes(), qint64(8) * 1024 * 1024);
        QVERIFY(config.room("annex")->blocked);
        QCOMPARE(config.user("ann")->displayName, QStringLiteral("ann"));
        const DocServerConfig::User *cid = config.user("cid");
        QVERIFY(cid);
        QCOMPARE(cid->displayName, QStringLiteral("Cid Reader"));
        QVERIFY(cid->blocked);
        QVERIFY(cid->printDelegated);
        QVERIFY(!config.user("nobody"));
    }

    void defaultsListenOnLoopbackPort8080()
    {
        DocServerConfig config;
        QString error;
        QVERIFY2(parse(base(), &config, &error), qPrintable(error));
        QCOMPARE(config.listenAddress(), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(config.port(), quint16(8080));
        QCOMPARE(config.clientVersion(), 13624);
        QCOMPARE(config.databaseFile(), QDir(m_dir.path()).filePath("docserver.sqlite"));
        // Nothing configured gives no right at all.
        QCOMPARE(config.rightsFor("ann", "/a.pdf"), DocumentRights());
        // Limits that a viewer never meets and a greedy client soon does.
        QCOMPARE(config.frameTimeoutMilliseconds(), 30000);
        QCOMPARE(config.idleTimeoutMilliseconds(), 600000);
        QCOMPARE(config.maxFrameBytesBeforeLogin(), 64 * 1024);
        QCOMPARE(config.maxConnectionsPerAddress(), 64);
    }

    void readsTheLimits()
    {
        QJsonObject root = base();
        root.insert("frameTimeoutMilliseconds", 100);
        root.insert("idleTimeoutMilliseconds", 250);
        root.insert("maxFrameBytesBeforeLogin", 4096);
        root.insert("maxConnectionsPerAddress", 2000);
        DocServerConfig config;
        QString error;
        QVERIFY2(parse(root, &config, &error), qPrintable(error));
        QCOMPARE(config.frameTimeoutMilliseconds(), 100);
        QCOMPARE(config.idleTimeoutMilliseconds(), 250);
        QCOMPARE(config.maxFrameBytesBeforeLogin(), 4096);
        QCOMPARE(config.maxConnectionsPerAddress(), 2000);
    }

    void refusesBadConfigurations_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        const auto with = [this](const QString &key, const QJsonValue &value) {
            QJsonObject root = base();
            root.insert(key, value);
            return QJsonDocument(root).toJson();
        };
        QTest::newRow("not JSON") << QByteArray("{ \"documents\": ") << "not valid JSON";
        QTest::newRow("frame timeout too short") << with("frameTimeoutMilliseconds", 50)
                                                 << "frameTimeoutMilliseconds: expected a whole number from 100";
        QTest::newRow("no connections at all") << with("maxConnectionsPerAddress", 0)
                                               << "maxConnectionsPerAddress: expected a whole number from 1";
        QTest::newRow("pre-login frames beyond any frame")
            << with("maxFrameBytesBeforeLogin", 2 * 1024 * 1024)
            << "maxFrameBytesBeforeLogin: expected a whole number from 1024 to 1048576";
        QTest::newRow("misspelt key") << with("document", "docs") << "unknown key \"document\"";
        QTest::newRow("missing folder") << with("documents", "nowhere") << "does not exist";
        QTest::newRow("bad address") << with("listen", QJsonObject{{"address", "localhost:1"}})
                                     << "not an IP address";
        QTest::newRow("port out of range") << with("listen", QJsonObject{{"port", 70000}})
                                           << "listen.port";
        QTest::newRow("plain password")
            << with("users", QJsonArray{QJsonObject{{"name", "ann"}, {"room", "main"}, {"password", "pw"}}})
            << "--hash-password";
        QTest::newRow("unknown room") << with("users", QJsonArray{user("ann", "attic")})
                                      << "no room \"attic\"";
        QTest::newRow("user twice") << with("users", QJsonArray{user("ann"), user("ann")})
                                    << "appears twice";
        QTest::newRow("@ in a name") << with("users", QJsonArray{user("ann@main")})
                                     << "without \"@\"";
        QTest::newRow("read level above 100")
            << with("rights", QJsonObject{{"default", QJsonObject{{"readLevel", 101}}}})
            << "rights.default.readLevel";
        QTest::newRow("right of wrong type")
            << with("rights", QJsonObject{{"default", QJsonObject{{"printRight", "yes"}}}})
            << "rights.default.printRight";
        QTest::newRow("misspelt right")
            << with("rights", QJsonObject{{"default", QJsonObject{{"readlevel", 50}}}})
            << "unknown key \"readlevel\"";
        QTest::newRow("rights of an unknown user")
            << with("rights", QJsonObject{{"users", QJsonObject{{"zoe", QJsonObject{}}}}})
            << "no user \"zoe\"";
        QTest::newRow("document path without slash")
            << with("rights", QJsonObject{{"documents", QJsonObject{{"a.pdf", QJsonObject{}}}}})
            << "starting with \"/\"";
    }

    void refusesBadConfigurations()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        DocServerConfig config;
        QString message;
        QVERIFY(!config.parse(json, m_dir.path(), &message));
        QVERIFY2(message.contains(error), qPrintable(message));
    }

    void mostSpecificEntryWinsFieldByField_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("document");
        QTest::addColumn<DocumentRights>("expected");
        QTest::newRow("default only") << "bob" << "/other.pdf" << rights(10, false, false, false, 3);
        QTest::newRow("user over default") << "ann" << "/other.pdf" << rights(100, true, false, false, 3);
        QTest::newRow("document over user") << "ann" << "/rare.pdf" << rights(100, false, false, false, 3);
        QTest::newRow("document user over all") << "ann" << "/open.pdf" << rights(100, true, true, true, 3);
        QTest::newRow("document default for others") << "bob" << "/open.pdf" << rights(50, false, false, false, 3);
        QTest::newRow("path written differently") << "bob" << "/./open.pdf" << rights(50, false, false, false, 3);
    }

    void mostSpecificEntryWinsFieldByField()
    {
        QFETCH(QString, user);
        QFETCH(QString, document);
        QFETCH(DocumentRights, expected);
        QJsonObject root = base();
        root.insert("rights", QJsonObject{
            {"default", QJsonObject{{"readLevel", 10}, {"maxOrderPages", 3}}},
            {"users", QJsonObject{{"ann", QJsonObject{{"readLevel", 100}, {"printRight", true}}}}},
            {"documents", QJsonObject{
                {"/rare.pdf", QJsonObject{{"default", QJsonObject{{"printRight", false}}}}},
                {"/open.pdf", QJsonObject{
                    {"default", QJsonObject{{"readLevel", 50}}},
                    {"users", QJsonObject{{"ann", QJsonObject{{"readLevel", 100},
                                                              {"printExRight", true},
                                                              {"downloadRight", true}}}}}}}}}});
        DocServerConfig config;
        QString error;
        QVERIFY2(parse(root, &config, &error), qPrintable(error));
        QCOMPARE(config.rightsFor(user, document), expected);
    }

    void readablePagesRoundUpLikeTheViewer_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("readable");
        QTest::newRow("half of seven") << 7 << 50 << 4;
        QTest::newRow("nothing") << 7 << 0 << 0;
        QTest::newRow("all") << 7 << 100 << 7;
        QTest::newRow("half of forty") << 40 << 50 << 20;
        QTest::newRow("one percent of one page") << 1 << 1 << 1;
    }

    void readablePagesRoundUpLikeTheViewer()
    {
        QFETCH(int, pages);
        QFETCH(int, level);
        QFETCH(int, readable);
        DocumentRights r;
        r.readLevel = quint32(level);
        QCOMPARE(r.readablePages(pages), readable);
    }
};

QTEST_GUILESS_MAIN(tst_DocServerConfig)
#include "tst_docserverconfig.moc"
