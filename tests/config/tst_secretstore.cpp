#include "config/secretstore.h"
#include "testenvironment.h"

#include <QDirIterator>
#include <QUuid>
#include <QtTest>

// Runs against the real desktop keychain, whatever this machine has: a
// secret service that keeps the secret, or none at all.
class tst_SecretStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_folders = TestEnvironment::isolateSettings();
        QStandardPaths::setTestModeEnabled(true);
    }

    void keyNamesPositionLoginAndHost()
    {
        QCOMPARE(SecretStore::serverKey(QStringLiteral("1.80/Servers/2"), QStringLiteral("reader"),
                                        QStringLiteral("docs.example")),
                 QStringLiteral("1.80/Servers/2/reader@docs.example"));
    }

    void keepsSecretOrRefuses()
    {
        const QString key = QStringLiteral("test/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const bool stored = SecretStore::write(key, QStringLiteral("s3cret"));
        QString read;
        if (stored) {
            QVERIFY(SecretStore::read(key, &read));
            QCOMPARE(read, QStringLiteral("s3cret"));
            QVERIFY(SecretStore::remove(key));
            QVERIFY(!SecretStore::read(key, &read));
        } else {
            QVERIFY(!SecretStore::read(key, &read));
            QVERIFY(read.isEmpty());
        }
        // Never a plain-text stand-in in the settings folders.
        for (const QString &folder : {m_folders.system, m_folders.user}) {
            QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                QVERIFY2(!file.readAll().contains("s3cret"), qPrintable(file.fileName()));
            }
        }
    }

private:
    TestEnvironment::Folders m_folders;
};

QTEST_GUILESS_MAIN(tst_SecretStore)
#include "tst_secretstore.moc"
