#include "app/commandline.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QCryptographicHash>
#include <QtTest>

#include <sys/stat.h>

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
        QTest::newRow("keywords match whole") << QStringList{"vellumo", "-Install", "--helpme"} << int(CommandLine::Invalid);
        QTest::newRow("unknown beside a keyword") << QStringList{"vellumo", "--version", "-x"} << int(CommandLine::Invalid);
        QTest::newRow("second launch file") << QStringList{"vellumo", "a.vmo", "b.vmo"} << int(CommandLine::Invalid);
        QTest::newRow("dash file after --") << QStringList{"vellumo", "--", "-a.vmo"} << int(CommandLine::Normal);
        QTest::newRow("Qt's own options") << QStringList{"vellumo", "-platform", "offscreen", "--style=fusion", "a.vmo"}
                                          << int(CommandLine::Normal);
        QTest::newRow("install file named like an option") << QStringList{"vellumo", "-install", "-f.xml"}
                                                           << int(CommandLine::Install);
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

    // Without a display the GUI could not even start: the line is refused
    // before any window is tried.
    void badArgumentsWithoutDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "vellumo: unknown option \"--frobnicate\"\n";
        QTest::newRow("misspelt keyword") << QStringList{"-Install", "f.xml"} << "vellumo: unknown option \"-Install\"\n";
        QTest::newRow("two launch files") << QStringList{"a.vmo", "b.vmo"}
                                          << "vellumo: one launch file at a time; \"a.vmo\" and \"b.vmo\" were given\n";
    }
    void badArgumentsWithoutDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run run = vellumo(arguments);
        QCOMPARE(run.code, int(CommandLine::BadArguments));
        QVERIFY2(run.err.startsWith(message), qPrintable(run.err));
        QVERIFY2(run.err.contains("Usage: vellumo [LAUNCHFILE]\n"), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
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
        QTest::newRow("proxy type") << "10: <type>: \"ftp\" is neither http nor socks5";
        QTest::newRow("proxy port") << "12: <port>: \"99999\" is not a port from 1 to 65535";
        QTest::newRow("host with spaces") << "18: <host>: \"docs library example\" is not a host name";
        QTest::newRow("server port") << "19: <port>: \"99999\" is not a port from 1 to 65535";
        QTest::newRow("timeout") << "20: <timeout>: \"soon\" is not a number of seconds";
        QTest::newRow("long login") << "21: <username>: the login is longer than the 50 characters";
        QTest::newRow("server without name") << "24: <server>: a server without <fqdn> is left out";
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
        const QString file = QFINDTESTDATA("data/duplicate-servers.xml");
        const Run run = vellumo({"-install", file});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(file + ":8: server \"docs.library.example\" is already given in line 4"),
                 qPrintable(run.err));
        QCOMPARE(contents(systemSettingsFile()), before);
    }

    // A file the import would misread is refused as a whole: a misspelt
    // protection read as absent would take that protection away.
    void misreadFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("message");
        QTest::newRow("another root") << QByteArray("<config>\n<default><language>de</language></default>\n</config>")
                                      << ": line 1: the root element is <config>, not <deployment>";
        QTest::newRow("settings password")
            << QByteArray("<deployment>\n<default>\n<settingsPasword>x</settingsPasword>\n"
                          "<eventLogEnabled>true</eventLogEnabled>\n</default>\n</deployment>")
            << ":3: <settingsPasword>: not understood; did you mean <settingsPassword>?";
        QTest::newRow("event log")
            << QByteArray("<deployment>\n<default>\n<settingsPassword>x</settingsPassword>\n"
                          "<eventLogEnable>true</eventLogEnable>\n</default>\n</deployment>")
            << ":4: <eventLogEnable>: not understood; did you mean <eventLogEnabled>?";
        QTest::newRow("servers")
            << QByteArray("<deployment>\n<default>\n<eventLogEnabled>true</eventLogEnabled>\n"
                          "<Server><fqdn>a.example</fqdn></Server>\n</default>\n</deployment>")
            << ":4: <Server>: not understood; did you mean <server>?";
        QTest::newRow("default section")
            << QByteArray("<deployment>\n<Default>\n<settingsPassword>x</settingsPassword>\n</Default>\n</deployment>")
            << ":2: <Default>: not understood; did you mean <default>?";
        QTest::newRow("in a location")
            << QByteArray("<deployment>\n<default/>\n<location host=\"x\">\n<settingspassword>y</settingspassword>\n"
                          "</location>\n</deployment>")
            << ":4: <settingspassword>: not understood; did you mean <settingsPassword>?";
    }
    void misreadFilesAreRefused()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, message);
        QCOMPARE(vellumo({"-install", QFINDTESTDATA("data/deployment.xml")}).code, 0);
        const QByteArray before = contents(systemSettingsFile());
        const QString file = writeFile("refused.xml", xml);
        const Run run = vellumo({"-install", file});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.startsWith("vellumo: " + file + message), qPrintable(run.err));
        QVERIFY2(run.err.endsWith("nothing was imported; the settings are unchanged.\n"), qPrintable(run.err));
        QCOMPARE(contents(systemSettingsFile()), before);
    }

    // Whatever the import does not understand is named with its line, in
    // line order, with the known name it most likely meant.
    void unknownNamesAreReported()
    {
        const QString log = m_dir->filePath("install.log");
        const QString file = writeFile("unknown.xml",
            "<deployment>\n"
            "<default>\n"
            "  <log>" + log.toUtf8() + "</log>\n"
            "  <eventLogEnabled>true</eventLogEnabled>\n"
            "  <colour>blue</colour>\n"
            "  <server>\n"
            "    <fqdn>a.example</fqdn>\n"
            "    <pasword>reader-pw</pasword>\n"
            "    <proxy><type>no</type><password>proxy-pw</password></proxy>\n"
            "    <port>99999</port>\n"
            "  </server>\n"
            "</default>\n"
            "<location hots=\"pc\" ip=\"192.0.2.1\"><log>/tmp/x.log</log></location>\n"
            "</deployment>\n");
        const Run run = vellumo({"-install", file});
        QCOMPARE(run.code, int(CommandLine::ImportedWithWarnings));
        const QString prefix = "vellumo: " + file + ":";
        const QStringList expected{
            prefix + "5: <colour>: not understood here, and ignored",
            prefix + "8: <pasword>: not understood here, and ignored; did you mean <password>?",
            prefix + "9: <password>: not understood here, and ignored",
            prefix + "10: <port>: \"99999\" is not a port from 1 to 65535; the server's usual port is used",
            prefix + "13: <location>: the attribute \"hots\" is not understood and is ignored; did you mean \"host\"?",
            prefix + "13: <log>: the import log is named in <default> only; this one is ignored",
            "vellumo: imported, except as the warnings above say.",
        };
        QCOMPARE(run.err.split('\n', Qt::SkipEmptyParts), expected);
        QSettings machine(systemSettingsFile(), QSettings::IniFormat);
        QCOMPARE(machine.value("1.80/Servers/1/Fqdn").toString(), QStringLiteral("a.example"));
        const QByteArray logged = contents(log);
        QVERIFY(logged.contains("Warning: line 8: <pasword>"));
        for (const char *secret : {"reader-pw", "proxy-pw"})
            QVERIFY2(!logged.contains(secret), secret);
    }

    // root's umask must not lock the readers out of the machine's settings.
    void strictUmaskLeavesSettingsReadable_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("027") << 027;
        QTest::newRow("077") << 077;
    }
    void strictUmaskLeavesSettingsReadable()
    {
        QFETCH(int, mask);
        const Run run = vellumo({"-install", QFINDTESTDATA("data/deployment.xml")}, mask);
        QCOMPARE(run.code, 0);
        QCOMPARE(mode(systemSettingsFile()), 0644);
        QCOMPARE(mode(QFileInfo(systemSettingsFile()).absolutePath()), 0755);
    }

private:
    QString systemSettingsFile() const { return m_dir->filePath("system/Korvane/Vellumo.conf"); }

    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static int mode(const QString &path)
    {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
    }

    QString writeFile(const QString &name, const QByteArray &text) const
    {
        const QString path = m_dir->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write(text);
        return path;
    }

    Run vellumo(const QStringList &arguments, int umask = -1) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert("VELLUMO_SYSTEM_SETTINGS", m_dir->filePath("system"));
        environment.insert("XDG_CONFIG_HOME", m_dir->filePath("user"));
        environment.insert("HOME", m_dir->filePath("home"));
        QProcess process;
        process.setProcessEnvironment(environment);
        if (umask != -1)
            process.setChildProcessModifier([umask] { ::umask(mode_t(umask)); });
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
