#include "diagnostics/browserintegration.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QByteArray pref = "pref(\"general.useragent.extra.Vellumo\", \"Vellumo\");";
const char ieKey[] = "CurrentVersion/Internet Settings/5.0/User Agent/Post Platform/Vellumo";

QSettings ieSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Microsoft"),
                     QStringLiteral("Windows"));
}
} // namespace

class tst_BrowserIntegration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_folders = TestEnvironment::isolateSettings();
        m_root.reset(new QTemporaryDir);
        QDir(m_root->path()).mkpath(QStringLiteral("system32"));
    }

    void systemRootFromEnvironment_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("root");
        QTest::newRow("windows spelling") << QStringList{"PATH=x", "SystemRoot=C:\\Windows"} << "C:\\Windows";
        QTest::newRow("first match wins") << QStringList{"SYSTEMROOT=a", "systemroot=b"} << "a";
        QTest::newRow("text up to the second =") << QStringList{"X_SYSTEMROOT=a=b"} << "a";
        QTest::newRow("missing") << QStringList{"HOME=/root"} << QString();
    }
    void systemRootFromEnvironment()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, root);
        QCOMPARE(BrowserIntegration::systemRoot(environment), root);
    }

    void operaIdentity_data()
    {
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<QVariant>("registered");
        QTest::addColumn<QVariant>("unregistered");
        QTest::newRow("empty") << QVariant(QString()) << QVariant("Vellumo") << QVariant();
        QTest::newRow("other token") << QVariant("Abc") << QVariant("Abc Vellumo") << QVariant("Abc ");
        QTest::newRow("already marked") << QVariant("Vellumo Abc") << QVariant("Vellumo Abc") << QVariant(" Abc");
    }
    void operaIdentity()
    {
        QFETCH(QVariant, before);
        QFETCH(QVariant, registered);
        QFETCH(QVariant, unregistered);
        const QString ini = m_root->filePath(QStringLiteral("system32/opera6.ini"));
        QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("ISP/Id"), before);

        BrowserIntegration integration(windowsPlaces());
        integration.registerIntegration();
        QCOMPARE(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("ISP/Id")), registered);
        integration.registerIntegration(); // a second start changes nothing
        QCOMPARE(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("ISP/Id")), registered);
        integration.unregisterIntegration();
        QCOMPARE(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("ISP/Id")), unregistered);
    }

    void internetExplorerValue()
    {
        BrowserIntegration integration(windowsPlaces());
        integration.registerIntegration();
        QVERIFY(ieSettings().contains(QLatin1String(ieKey)));
        QCOMPARE(ieSettings().value(QLatin1String(ieKey)).toString(), QString());
        integration.unregisterIntegration();
        QVERIFY(!ieSettings().contains(QLatin1String(ieKey)));
    }

    void firefoxPreferenceLine()
    {
        const QString file = addFirefox(QStringLiteral("115.0 (x64 en-GB)"), "// defaults\nother();\n");
        BrowserIntegration integration(windowsPlaces());
        integration.registerIntegration();
        QCOMPARE(contents(file), "// defaults\nother();\n\r\n" + pref);
        integration.registerIntegration();
        QCOMPARE(contents(file), "// defaults\nother();\n\r\n" + pref);
        integration.unregisterIntegration();
        QCOMPARE(contents(file), QByteArray("// defaults\r\nother();\r\n\r\n"));
    }

    void firefoxUninstallRemovesEveryCopy()
    {
        const QString file = addFirefox(QStringLiteral("esr"), pref + "\nkeep();\n" + pref + "\r\n");
        BrowserIntegration integration(windowsPlaces());
        integration.registerIntegration(); // already there: unchanged
        QCOMPARE(contents(file), pref + "\nkeep();\n" + pref + "\r\n");
        integration.unregisterIntegration();
        QCOMPARE(contents(file), QByteArray("keep();\r\n"));
    }

    void firefoxWithoutInstallDirectoryIsSkipped()
    {
        QSettings firefox(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Mozilla"),
                          QStringLiteral("Mozilla Firefox"));
        firefox.setValue(QStringLiteral("broken/Main/Install Directory"), QString());
        firefox.sync();
        BrowserIntegration(windowsPlaces()).registerIntegration();
        QVERIFY(!QFile::exists(QStringLiteral("/defaults/pref/firefox.js")));
    }

    void linuxStartMarksNothing()
    {
        const QString file = addFirefox(QStringLiteral("system"), "x();\n");
        BrowserIntegration::Places places = BrowserIntegration::defaultPlaces();
        QVERIFY(!places.windowsBrowsers);
        places.systemRoot = m_root->path();
        QDir(m_root->path()).rmdir(QStringLiteral("system32"));
        BrowserIntegration(places).registerIntegration();
        QVERIFY(!QFile::exists(m_folders.system + QStringLiteral("/Microsoft/Windows.conf")));
        QVERIFY(!QFile::exists(m_root->filePath(QStringLiteral("system32"))));
        // Nor is Firefox touched: on Linux no browser honours the mark.
        QCOMPARE(contents(file), QByteArray("x();\n"));
        BrowserIntegration(places).unregisterIntegration();
        QCOMPARE(contents(file), QByteArray("x();\n"));
    }

private:
    BrowserIntegration::Places windowsPlaces() const
    {
        BrowserIntegration::Places places;
        places.windowsBrowsers = true;
        places.systemRoot = m_root->path();
        return places;
    }

    QString addFirefox(const QString &version, const QByteArray &contents)
    {
        const QString dir = m_root->filePath(QStringLiteral("firefox-") + QString::number(++m_firefoxCount));
        QDir().mkpath(dir + QStringLiteral("/defaults/pref"));
        const QString file = dir + QStringLiteral("/defaults/pref/firefox.js");
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(contents);
        QSettings firefox(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Mozilla"),
                          QStringLiteral("Mozilla Firefox"));
        firefox.setValue(version + QStringLiteral("/Main/Install Directory"), dir);
        return file;
    }

    static QByteArray contents(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    TestEnvironment::Folders m_folders;
    std::unique_ptr<QTemporaryDir> m_root;
    int m_firefoxCount = 0;
};

QTEST_GUILESS_MAIN(tst_BrowserIntegration)
#include "tst_browserintegration.moc"
