#include "config/deploymentconfiguration.h"
#include "testenvironment.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using Identity = DeploymentConfiguration::MachineIdentity;
Q_DECLARE_METATYPE(Identity)

class tst_DeploymentConfiguration : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void choosesLocation_data();
    void choosesLocation();
    void logLines();
    void serversMergeLocationOverDefault();
    void serversWithoutLocation();
    void proxy();
    void unreadableFileGivesEmptyValues();
    void unopenableLogIsSkipped();
    void logHoldsNoSecrets();
    void loggedValuesStayOnOneLine();
    void readError_data();
    void readError();
    void logIsNeverAnotherFile_data();
    void logIsNeverAnotherFile();
    void newLogIsPrivateWhateverTheUmask();
    void nearMisses_data();
    void nearMisses();

private:
    // The fixture with its log pointed at logPath.
    QString fixture(const QString &logPath);
    // The messages of the log, without their time stamps.
    QStringList logMessages();

    QTemporaryDir m_dir;
    QString m_log;
};

namespace {

const Identity Elsewhere{{QStringLiteral("10.1.1.1")}, {QStringLiteral("AA:BB:CC:DD:EE:FF")}, QStringLiteral("other-pc")};
const Identity BranchByIp{{QStringLiteral("127.0.0.1"), QStringLiteral("192.0.2.7")}, {}, QStringLiteral("other-pc")};

} // namespace

void tst_DeploymentConfiguration::init()
{
    TestEnvironment::isolateSettings();
    QStandardPaths::setTestModeEnabled(true);
    m_log = m_dir.filePath(QStringLiteral("install-%1.log").arg(QTest::currentDataTag()));
    QFile::remove(m_log);
}

QString tst_DeploymentConfiguration::fixture(const QString &logPath)
{
    QFile source(QFINDTESTDATA("data/deployment.xml"));
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    QByteArray xml = source.readAll();
    xml.replace("LOGFILE", logPath.toUtf8());
    const QString path = m_dir.filePath(QStringLiteral("deployment.xml"));
    QFile target(path);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    target.write(xml);
    return path;
}

QStringList tst_DeploymentConfiguration::logMessages()
{
    QFile file(m_log);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    static const QRegularExpression line(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d (.*)$"));
    QStringList messages;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &text : lines) {
        const QRegularExpressionMatch match = line.match(text);
        messages.append(match.hasMatch() ? match.captured(1) : QStringLiteral("MALFORMED: ") + text);
    }
    return messages;
}

void tst_DeploymentConfiguration::choosesLocation_data()
{
    QTest::addColumn<Identity>("machine");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("logged");

    QTest::newRow("by ip") << BranchByIp << "branch" << "Location is 192.0.2.7";
    QTest::newRow("by host when ip differs")
        << Identity{{QStringLiteral("10.1.1.1")}, {}, QStringLiteral("branch-pc")} << "branch" << "Location is branch-pc";
    QTest::newRow("by mac")
        << Identity{{}, {QStringLiteral("00:1A:2B:3C:4D:5E")}, QStringLiteral("other-pc")} << "admin" << "Location is 00:1A:2B:3C:4D:5E";
    QTest::newRow("first of two matching")
        << Identity{{}, {QStringLiteral("00:1A:2B:3C:4D:5E")}, QStringLiteral("branch-pc")} << "branch" << "Location is branch-pc";
    QTest::newRow("host compared with case")
        << Identity{{}, {}, QStringLiteral("Branch-PC")} << "admin" << "No location found, using default settings.";
    QTest::newRow("mac compared with case")
        << Identity{{}, {QStringLiteral("00:1A:2B:3C:4D:5E").toLower()}, QString()} << "admin" << "No location found, using default settings.";
}

void tst_DeploymentConfiguration::choosesLocation()
{
    QFETCH(Identity, machine);
    QFETCH(QString, password);
    QFETCH(QString, logged);
    DeploymentConfiguration config(fixture(m_log), machine);
    QCOMPARE(config.element(QStringLiteral("settingsPassword")).text(), password);
    QCOMPARE(logMessages().value(2), logged);
}

void tst_DeploymentConfiguration::logLines()
{
    {
        DeploymentConfiguration config(fixture(m_log), BranchByIp);
        QCOMPARE(config.language(), QStringLiteral("de"));
        QCOMPARE(config.element(QStringLiteral("settingsPassword")).text(), QStringLiteral("branch"));
        QVERIFY(config.element(QStringLiteral("nothing")).isNull());
    }
    // A second run appends to the same log.
    DeploymentConfiguration second(fixture(m_log), Elsewhere);
    const QStringList expected{
        QStringLiteral("---------------------------"),
        QStringLiteral("Starting new installation"),
        QStringLiteral("Location is 192.0.2.7"),
        QStringLiteral("Element (default).language = de"),
        QStringLiteral("Element (location).settingsPassword = ********"),
        QStringLiteral("Element (location).nothing = "),
        QStringLiteral("---------------------------"),
        QStringLiteral("Starting new installation"),
        QStringLiteral("No location found, using default settings."),
    };
    QCOMPARE(logMessages(), expected);
}

void tst_DeploymentConfiguration::serversMergeLocationOverDefault()
{
    DeploymentConfiguration config(fixture(m_log), BranchByIp);
    const QList<ServerConfiguration> servers = config.servers();
    QCOMPARE(servers.size(), 3);
    QCOMPARE(servers.at(0).fqdn(), QStringLiteral("a.example"));
    QCOMPARE(servers.at(1).fqdn(), QStringLiteral("b.example"));
    QCOMPARE(servers.at(2).fqdn(), QStringLiteral("c.example"));

    const ServerConfiguration &a = servers.at(0);
    QCOMPARE(a.title(), QStringLiteral("Archive"));
    QVERIFY(a.useHostPort());
    QCOMPARE(a.url().toString(), QStringLiteral("http://10.0.0.5:9000"));
    QCOMPARE(a.proxy().type(), QNetworkProxy::NoProxy);
    QCOMPARE(a.timeout(), 15000);
    QVERIFY(!a.useUserInfo());

    const ServerConfiguration &b = servers.at(1);
    QCOMPARE(b.title(), QStringLiteral("Branch B")); // from the location
    QCOMPARE(b.room(), QStringLiteral("hall"));      // from the default section
    QCOMPARE(b.timeout(), 30000);
    QVERIFY(!b.useHostPort());
    QVERIFY(b.useUserInfo());
    QCOMPARE(b.url().toString(), QStringLiteral("http://reader%40hall:reader-pw@b.example:8080"));
    QCOMPARE(b.proxy().type(), QNetworkProxy::DefaultProxy);

    QCOMPARE(servers.at(2).title(), QStringLiteral("Branch only"));

    const QStringList log = logMessages();
    const int start = log.indexOf(QStringLiteral("Reading server configuration for b.example"));
    QVERIFY(start > 0);
    QCOMPARE(log.value(start + 1), QStringLiteral("Element server(location).title = Branch B"));
    QCOMPARE(log.value(start + 2), QStringLiteral("Element server(default).room = hall"));
}

void tst_DeploymentConfiguration::serversWithoutLocation()
{
    DeploymentConfiguration config(fixture(m_log), Elsewhere);
    const QList<ServerConfiguration> servers = config.servers();
    QCOMPARE(servers.size(), 2); // the server without a name is skipped
    QCOMPARE(servers.at(1).title(), QStringLiteral("Default B"));
}

void tst_DeploymentConfiguration::proxy()
{
    DeploymentConfiguration branch(fixture(m_log), BranchByIp);
    QCOMPARE(branch.proxy(), QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("socks.branch"), 3128,
                                           QStringLiteral("agent"), QStringLiteral("agent-pw")));
    QVERIFY(logMessages().contains(QStringLiteral("Element proxy(location).host = socks.branch")));
    QVERIFY(logMessages().contains(QStringLiteral("Element proxy(default).port = 3128")));

    DeploymentConfiguration elsewhere(fixture(m_log), Elsewhere);
    QCOMPARE(elsewhere.proxy(), QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"), 3128,
                                              QStringLiteral("agent"), QStringLiteral("agent-pw")));
}

void tst_DeploymentConfiguration::unreadableFileGivesEmptyValues()
{
    DeploymentConfiguration config(QFINDTESTDATA("data/broken.xml"), Elsewhere);
    QVERIFY(config.servers().isEmpty());
    QCOMPARE(config.proxy().type(), QNetworkProxy::DefaultProxy);
    QVERIFY(config.proxy().hostName().isEmpty());
    QVERIFY(config.language().isEmpty());
    QVERIFY(config.element(QStringLiteral("settingsPassword")).text().isEmpty());
    QVERIFY(!config.isOpen());
    QVERIFY(!config.readError().isEmpty());
}

void tst_DeploymentConfiguration::unopenableLogIsSkipped()
{
    DeploymentConfiguration config(fixture(m_dir.filePath(QStringLiteral("missing/folder/install.log"))), BranchByIp);
    QVERIFY(!config.isOpen());
    QCOMPARE(config.language(), QStringLiteral("de"));
    QCOMPARE(config.servers().size(), 3);
}

void tst_DeploymentConfiguration::logHoldsNoSecrets()
{
    for (const Identity &machine : {BranchByIp, Elsewhere}) {
        DeploymentConfiguration config(fixture(m_log), machine);
        config.element(QStringLiteral("settingsPassword"));
        config.element(QStringLiteral("eventLogEnabled"));
        config.proxy();
        config.servers();
        config.language();
    }
    QFile file(m_log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    for (const char *secret : {"= admin", "= branch", "agent-pw", "reader-pw"})
        QVERIFY2(!log.contains(secret), secret);
    const QStringList messages = logMessages();
    QVERIFY(messages.contains(QStringLiteral("Element (location).settingsPassword = ********")));
    QVERIFY(messages.contains(QStringLiteral("Element proxy(default).password = ********")));
    QVERIFY(messages.contains(QStringLiteral("Element server(default).password = ********")));
    // The user names stay readable; an absent password shows as absent.
    QVERIFY(messages.contains(QStringLiteral("Element proxy(default).username = agent")));
    QVERIFY(messages.contains(QStringLiteral("Element server(location).password = ")));

    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther;
    QCOMPARE(QFileInfo(m_log).permissions() & others, QFileDevice::Permissions());
}

void tst_DeploymentConfiguration::loggedValuesStayOnOneLine()
{
    const QString path = m_dir.filePath(QStringLiteral("forging.xml"));
    QFile xml(path);
    QVERIFY(xml.open(QIODevice::WriteOnly | QIODevice::Truncate));
    xml.write("<deployment><default><log>" + m_log.toUtf8()
              + "</log><language>de&#10;01.01.2030 00:00:00 Location is forged\\x</language>"
                "</default></deployment>");
    xml.close();
    DeploymentConfiguration config(path, Elsewhere);
    QCOMPARE(config.language(), QStringLiteral("de\n01.01.2030 00:00:00 Location is forged\\x"));
    QCOMPARE(logMessages().last(),
             QStringLiteral("Element (default).language = de\\n01.01.2030 00:00:00 Location is forged\\\\x"));
    QCOMPARE(logMessages().size(), 4);
}

void tst_DeploymentConfiguration::readError_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");
    QTest::newRow("cut off") << QFINDTESTDATA("data/broken.xml") << "line 2, column";
    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("no-such.xml")) << "No such file";
    QTest::newRow("well-formed") << fixture(m_log) << "";
}

void tst_DeploymentConfiguration::readError()
{
    QFETCH(QString, file);
    QFETCH(QString, error);
    DeploymentConfiguration config(file, Elsewhere);
    QCOMPARE(config.readError().isEmpty(), error.isEmpty());
    QVERIFY2(error.isEmpty() || config.readError().startsWith(error), qPrintable(config.readError()));
}

// Whatever another user planted at the log's path beforehand is left as it
// was: the import writes no log, and says so.
void tst_DeploymentConfiguration::logIsNeverAnotherFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file") << "link";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("another user's file") << "foreign";
    QTest::newRow("second name of a file") << "hardlink";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
}

void tst_DeploymentConfiguration::logIsNeverAnotherFile()
{
    QFETCH(QString, kind);
    const QString target = m_dir.filePath(QStringLiteral("target-%1").arg(kind));
    const QByteArray original("someone else's text\n");
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(original);
    }
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    const QByteArray log = QFile::encodeName(m_log);
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(target, m_log));
    else if (kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("nowhere")), m_log));
    else if (kind == QLatin1String("hardlink"))
        QCOMPARE(::link(QFile::encodeName(target).constData(), log.constData()), 0);
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(log.constData(), 0600), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(m_log));
    else if (kind == QLatin1String("foreign")) {
        QVERIFY(QFile::copy(target, m_log));
        const uid_t other = ::geteuid() == 0 ? 65534 : ::geteuid();
        if (other == ::geteuid())
            QSKIP("only root can give a file to another user");
        QCOMPARE(::chown(log.constData(), other, other), 0);
    }

    DeploymentConfiguration config(fixture(m_log), Elsewhere);
    QVERIFY(!config.isOpen());
    QVERIFY(config.warnings().value(0).startsWith(QStringLiteral("4: <log>: \"%1\" ").arg(m_log)));
    QVERIFY(config.warnings().value(0).endsWith(QStringLiteral("; no import log is written")));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), original);
    QCOMPARE(QFileInfo(target).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("nowhere"))));
    if (kind == QLatin1String("foreign")) {
        QFile foreign(m_log);
        QVERIFY(foreign.open(QIODevice::ReadOnly));
        QCOMPARE(foreign.readAll(), original);
    }
}

void tst_DeploymentConfiguration::newLogIsPrivateWhateverTheUmask()
{
    const mode_t previous = ::umask(0);
    {
        DeploymentConfiguration config(fixture(m_log), Elsewhere);
        QVERIFY(config.isOpen());
        QVERIFY(config.warnings().isEmpty());
    }
    ::umask(previous);
    struct stat status {};
    QCOMPARE(::lstat(QFile::encodeName(m_log).constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 07777), 0600);
    QVERIFY(logMessages().contains(QStringLiteral("Starting new installation")));
}

void tst_DeploymentConfiguration::nearMisses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("meant");
    QTest::newRow("letter case") << "Server" << "server";
    QTest::newRow("letter left out") << "settingsPasword" << "settingsPassword";
    QTest::newRow("letter at the end left out") << "eventLogEnable" << "eventLogEnabled";
    QTest::newRow("two letters swapped") << "fdqn" << "fqdn";
    QTest::newRow("two slips in a long name") << "passwd" << "password";
    QTest::newRow("swap in a short name") << "hots" << "host";
    QTest::newRow("nothing near") << "colour" << "";
    QTest::newRow("short names stay apart") << "port" << "";
}

void tst_DeploymentConfiguration::nearMisses()
{
    QFETCH(QString, name);
    QFETCH(QString, meant);
    const QStringList known{QStringLiteral("server"), QStringLiteral("settingsPassword"),
                            QStringLiteral("eventLogEnabled"), QStringLiteral("fqdn"),
                            QStringLiteral("password"), QStringLiteral("host")};
    QCOMPARE(DeploymentConfiguration::nearMiss(name, known), meant);
}

QTEST_GUILESS_MAIN(tst_DeploymentConfiguration)
#include "tst_deploymentconfiguration.moc"
