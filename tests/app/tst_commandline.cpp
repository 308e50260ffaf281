#include "app/commandline.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QCryptographicHash>
#include <QtTest>

// Runs the built program the way an administrator does over ssh: no display,
// no GUI platform, with the machine-wide settings in a folder of the test's.
class tst_CommandLine : public QObject
{
    Q_OBJECT

    struct Run
    {
        int code = -1;
        QString out;
        QString err;
    };

private Q_SLOTS:
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        for (const char *folder : {"system", "user", "home"})
            QVERIFY(QDir(m_dir->path()).mkpath(QString::fromLatin1(folder)));
    }

    void modes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("mode");
        QTest::newRow("none") << QStringList{"vellumo"} << int(CommandLine::Normal);
        QTest::newRow("launch file") << QStringList{"vellumo", "book.vmo"} << int(CommandLine::Normal);
        QTest::newRow("program name only") << QStringList{"--help"} << int(CommandLine::Normal);
        QTest::newRow("install anywhere") << QStringList{"vellumo", "x", "-install", "f.xml"} << int(CommandLine::Install);
        QTest::newRow("install before uninstall") << QStringList{"vellumo", "-uninstall", "-install", "f"} << int(CommandLine::Install);
        QTest::newRow("uninstall before help") << QStringList{"vellumo", "--help", "-uninstall"} << int(CommandLine::Uninstall);
        QTest::newRow("help") << QStringList{"vellumo", "book.vmo", "--help"} << int(CommandLine::Help);
        QTest::newRow("version") << QStringList{"vellumo", "--version"} << int(CommandLine::Version);
        QTest::newRow("keywords match whole") << QStringList{"vellumo", "-Install", "--helpme"} << int(CommandLine::Normal);
    }
    void modes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, mode);
        QCOMPARE(int(CommandLine::mode(arguments)), mode);
    }

    void printsWithoutDisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("printed");
        QTest::newRow("help") << "--help" << "Usage: vellumo [LAUNCHFILE]\n";
        QTest::newRow("version") << "--version" << "Vellumo 1.95\n";
    }
    void printsWithoutDisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, printed);
        const Run run = vellumo({option});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.startsWith(printed), qPrintable(run.out));
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    }

    void installWithoutDisplay()
    {
        const Run run = vellumo({"-install", QFINDTESTDATA("data/deployment.xml")});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QSettings machine(systemSettingsFile(), QSettings::IniFormat);
        QCOMPARE(machine.value("1.80/Servers/1/Fqdn").toString(), QStringLiteral("docs.library.example"));
        QCOMPARE(machine.value("1.80/Language/locale").toString(), QStringLiteral("de"));
        QCOMPARE(machine.value("1.80/Proxy/host").toString(), QStringLiteral("proxy.library.example"));
        QCOMPARE(machine.value("1.80/AdminPassword").toString().size(), 32);
        // Nothing went to the per-user store of whoever ran the import.
        QVERIFY(QDir(m_dir->filePath("user")).isEmpty());
    }

    void uninstallWithoutDisplay()
    {
        const Run run = vellumo({"-uninstall"});
        QCOMPARE(run.code, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    }

    void refusedFileChangesNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("truncated") << QFINDTESTDATA("data/truncated.xml") << "line 2, column";
        QTest::newRow("missing") << "/no/such/deployment.xml" << "No such file";
        QTest::newRow("no file named") << "" << "needs the name";
    }
    void refusedFileChangesNothing()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        QCOMPARE(vellumo({"-install", QFINDTESTDATA("data/deployment.xml")}).code, 0);
        const QByteArray before = contents(systemSettingsFile());
        QVERIFY(!before.isEmpty());

        const Run run = vellumo(file.isEmpty() ? QStringList{"-install"} : QStringList{"-install", file});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(reason), qPrintable(run.err));
        if (!file.isEmpty())
            QVERIFY2(run.err.contains(file), qPrintable(run.err));
        QCOMPARE(contents(systemSettingsFile()), before);
    }

    // Values that cannot be used as written are reported, each with its
    // element and line; the rest is imported and the status says so.
    void oddValuesAreReported_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("proxy type") << "line 10: <type>: \"ftp\" is neither http nor socks5";
        QTest::newRow("proxy port") << "line 12: <port>: \"99999\" is not a port from 1 to 65535";
        QTest::newRow("host with spaces") << "line 18: <host>: \"docs library example\" is not a host name";
        QTest::newRow("server port") << "line 19: <port>: \"99999\" is not a port from 1 to 65535";
        QTest::newRow("timeout") << "line 20: <timeout>: \"soon\" is not a number of seconds";
        QTest::newRow("long login") << "line 21: <username>: the login is longer than the 50 characters";
        QTest::newRow("server without name") << "line 24: <server>: a server without <fqdn> is left out";
    }
    void oddValuesAreReported()
    {
        QFETCH(QString, message);
        const QString file = QFINDTESTDATA("data/odd-values.xml");
        const Run run = vellumo({"-install", file});
        QCOMPARE(run.code, int(CommandLine::ImportedWithWarnings));
        QVERIFY2(run.err.contains(file + ":" + message), qPrintable(run.err));
        QCOMPARE(run.err.count(QLatin1Char('\n')), 8); // seven warnings and the summary
        QVERIFY(!run.err.contains("event log"));

        QSettings machine(systemSettingsFile(), QSettings::IniFormat);
        // White space around values is layout; inside passwords it is kept.
        QCOMPARE(machine.value("1.80/Log/Enabled").toBool(), true);
        QCOMPARE(machine.value("1.80/Language/locale").toString(), QStringLiteral("ru"));
        QCOMPARE(machine.value("1.80/Proxy/host").toString(), QStringLiteral("proxy.library.example"));
        QCOMPARE(machine.value("1.80/Proxy/port").toInt(), 0);
        QCOMPARE(machine.value("1.80/Servers/size").toInt(), 1);
        QCOMPARE(machine.value("1.80/Servers/1/Fqdn").toString(), QStringLiteral("archive.library.example"));
        QCOMPARE(machine.value("1.80/Servers/1/Title").toString(), QStringLiteral("Archive"));
        QCOMPARE(machine.value("1.80/Servers/1/Host").toString(), QString());
        QCOMPARE(machine.value("1.80/Servers/1/UseHostPort").toBool(), false);
        QCOMPARE(machine.value("1.80/Servers/1/Port").toInt(), -1);
        QCOMPARE(machine.value("1.80/Servers/1/Timeout").toInt(), 15000);
        QCOMPARE(machine.value("1.80/Servers/1/Password").toString(), QStringLiteral(" pass word "));
        QCOMPARE(machine.value("1.80/AdminPassword").toString(),
                 QString::fromLatin1(QCryptographicHash::hash(" spaced secret ", QCryptographicHash::Md5).toHex()));
    }

    void duplicateServersAreRefused()
    {
        QCOMPARE(vellumo({"-install", QFINDTESTDATA("data/deployment.xml")}).code, 0);
        const QByteArray before = contents(systemSettingsFile());
        const Run run = vellumo({"-install", QFINDTESTDATA("data/duplicate-servers.xml")});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains("line 8: server \"docs.library.example\" is already given in line 4"),
                 qPrintable(run.err));
        QCOMPARE(contents(systemSettingsFile()), before);
    }

private:
    QString systemSettingsFile() const { return m_dir->filePath("system/Korvane/Vellumo.conf"); }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    Run vellumo(const QStringList &arguments) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert("VELLUMO_SYSTEM_SETTINGS", m_dir->filePath("system"));
        environment.insert("XDG_CONFIG_HOME", m_dir->filePath("user"));
        environment.insert("HOME", m_dir->filePath("home"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VELLUMO_EXE), arguments);
        Run run;
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
            return run;
        run.code = process.exitCode();
        run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
