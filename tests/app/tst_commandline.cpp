#include "app/commandline.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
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
