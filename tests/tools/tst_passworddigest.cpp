// Password digests of the server's configuration: a digest accepts its own
// password only, and malformed digests accept nothing.

#include "docserver/passworddigest.h"

#include <QStandardPaths>
#include <QTest>

class tst_PasswordDigest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void acceptsOnlyItsOwnPassword()
    {
        const QString digest = PasswordDigest::make(QStringLiteral("s3cret \u00e9"), 1000);
        QVERIFY(digest.startsWith(QLatin1String("pbkdf2-sha256$1000$")));
        QVERIFY(PasswordDigest::isWellFormed(digest));
        QVERIFY(PasswordDigest::verify(QStringLiteral("s3cret \u00e9"), digest));
        QVERIFY(!PasswordDigest::verify(QStringLiteral("s3cret e"), digest));
        QVERIFY(!PasswordDigest::verify(QString(), digest));
    }

    void digestsStoredBeforeStillVerify()
    {
        // Made by an independent PBKDF2-HMAC-SHA256 (Python's hashlib), as
        // digests already in servers' configurations were.
        const QString stored =
            QStringLiteral("pbkdf2-sha256$1000$Zml4ZWQtc2FsdC0xNmJ5dA==$e510TVU7/I70V/VtDXHvxWKu1oh//DCu+eH9e6jF+W8=");
        QVERIFY(PasswordDigest::verify(QStringLiteral("s3cret \u00e9"), stored));
        QVERIFY(!PasswordDigest::verify(QStringLiteral("s3cret"), stored));
    }

    void saltsEveryDigest()
    {
        const QString first = PasswordDigest::make(QStringLiteral("same"), 1000);
        const QString second = PasswordDigest::make(QStringLiteral("same"), 1000);
        QVERIFY(first != second);
        QVERIFY(PasswordDigest::verify(QStringLiteral("same"), second));
    }

    void refusesMalformedDigests_data()
    {
        QTest::addColumn<QString>("digest");
        const QString good = PasswordDigest::make(QStringLiteral("pw"), 1000);
        const QStringList f = good.split(QLatin1Char('$'));
        QTest::newRow("plain password") << QStringLiteral("pw");
        QTest::newRow("empty") << QString();
        QTest::newRow("other scheme") << QStringList{QStringLiteral("md5"), f[1], f[2], f[3]}.join('$');
        QTest::newRow("iterations below minimum") << QStringList{f[0], QStringLiteral("1"), f[2], f[3]}.join('$');
        QTest::newRow("iterations not a number") << QStringList{f[0], QStringLiteral("x"), f[2], f[3]}.join('$');
        QTest::newRow("salt not base64") << QStringList{f[0], f[1], QStringLiteral("***"), f[3]}.join('$');
        QTest::newRow("key too short") << QStringList{f[0], f[1], f[2], QStringLiteral("AAAA")}.join('$');
        QTest::newRow("extra field") << good + QStringLiteral("$x");
    }

    void refusesMalformedDigests()
    {
        QFETCH(QString, digest);
        QVERIFY(!PasswordDigest::isWellFormed(digest));
        QVERIFY(!PasswordDigest::verify(QStringLiteral("pw"), digest));
    }
};

QTEST_GUILESS_MAIN(tst_PasswordDigest)
#include "tst_passworddigest.moc"
