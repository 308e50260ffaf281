#include "ui/prompter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Opening a file goes through xdg-open; a stand-in on PATH plays the
// launcher's three outcomes.
class tst_Prompter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_bin.isValid());
        m_path = qgetenv("PATH");
        qputenv("PATH", m_bin.path().toLocal8Bit() + ':' + m_path);
    }
    void cleanupTestCase() { qputenv("PATH", m_path); }

    void launcherOutcome_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("opened");
        QTest::newRow("handed to the desktop") << QByteArray("exit 0") << true;
        QTest::newRow("no browser found") << QByteArray("exit 3") << false;
        QTest::newRow("runs the browser itself") << QByteArray("sleep 5") << true;
    }
    void launcherOutcome()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, opened);
        QFile launcher(m_bin.filePath("xdg-open"));
        QVERIFY(launcher.open(QIODevice::WriteOnly | QIODevice::Truncate));
        launcher.write("#!/bin/sh\n" + script + "\n");
        launcher.close();
        QVERIFY(launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        Prompter prompter;
        QCOMPARE(prompter.openUrl(QUrl::fromLocalFile(m_bin.filePath("guide.html"))), opened);
    }

private:
    QTemporaryDir m_bin;
    QByteArray m_path;
};

QTEST_MAIN(tst_Prompter)
#include "tst_prompter.moc"
