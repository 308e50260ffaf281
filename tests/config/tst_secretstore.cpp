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
        const bool stored = written(key, QStringLiteral("s3cret"));
        if (stored) {
            QCOMPARE(readBack(key), QStringLiteral("s3cret"));
            SecretStore::remove(key);
            QCOMPARE(readBack(key), QString());
        } else {
            QCOMPARE(readBack(key), QString());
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
    // Each call answers through its callback; the event loop runs until it
    // has (within the store's own time limit).
    bool written(const QString &key, const QString &secret)
    {
        QEventLoop loop;
        bool answered = false;
        bool done = false;
        SecretStore::write(key, secret, &loop, [&](bool ok) {
            answered = true;
            done = ok;
            loop.quit();
        });
        if (!answered)
            loop.exec();
        return done;
    }
    QString readBack(const QString &key)
    {
        QEventLoop loop;
        bool answered = false;
        QString result;
        SecretStore::read(key, &loop, [&](bool found, const QString &secret) {
            answered = true;
            result = found ? secret : QString();
            loop.quit();
        });
        if (!answered)
            loop.exec();
        return result;
    }

    TestEnvironment::Folders m_folders;
};

QTEST_GUILESS_MAIN(tst_SecretStore)
#include "tst_secretstore.moc"
