// Private working folders of print jobs: readable by their owner only, gone
// with their object, and, when their process was killed, removed by the
// next viewer's start while the folders of running viewers stay.

#include "print/ownedfolder.h"
#include "print/standardprintperformer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class tst_OwnedFolder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;

    QStringList spools() const
    {
        return QDir(m_temp.path()).entryList({QStringLiteral("vellumo-print-*")}, QDir::Dirs | QDir::Hidden);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    }

    void privateAndGoneWithItsObject()
    {
        QString path;
        {
            OwnedFolder folder(QDir::tempPath(), QStringLiteral("vellumo-print-"));
            QVERIFY(folder.isValid());
            path = folder.path();
            QVERIFY(path.startsWith(m_temp.path()));
            const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                                    | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
            QCOMPARE(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
            QFile page(folder.filePath(QStringLiteral("page")));
            QVERIFY(page.open(QIODevice::WriteOnly));
            page.write("image");
            page.close();
            // Its own process never takes it for a dead one's.
            StandardPrintPerformer::removeStaleSpools();
            QVERIFY(QFileInfo::exists(path));
        }
        QVERIFY(!QFileInfo::exists(path));
    }

    // A viewer killed with kill -9 in the middle of a job leaves its spool
    // with the page images; the next start removes it, and only it.
    void killedOwnersSpoolRemovedAtTheNextStart()
    {
        OwnedFolder alive(QDir::tempPath(), QStringLiteral("vellumo-print-"));
        QVERIFY(alive.isValid());
        // A spool as a viewer makes it, its lock held by a process of its own.
        const QString left = m_temp.filePath(QStringLiteral("vellumo-print-Xk9ab2"));
        QVERIFY(QDir().mkpath(left));
        QFile image(QDir(left).filePath(QStringLiteral("job")));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(QByteArray(4096, 'p'));
        image.close();
        QProcess owner;
        // flock holds the lock itself (-o: not its child, cat, which ends
        // when its input closes).
        owner.start(QStringLiteral("flock"),
                    {QStringLiteral("-o"), QDir(left).filePath(QStringLiteral(".owner.lock")), QStringLiteral("cat")});
        QVERIFY(owner.waitForStarted());
        QTest::qWait(300);
        StandardPrintPerformer::removeStaleSpools();
        QVERIFY2(QFileInfo::exists(left), "the spool of a running viewer was removed");

        owner.kill();
        QVERIFY(owner.waitForFinished());
        owner.closeWriteChannel();
        StandardPrintPerformer::removeStaleSpools();
        QVERIFY(!QFileInfo::exists(left));
        QCOMPARE(spools(), QStringList{QFileInfo(alive.path()).fileName()});
    }
};

QTEST_GUILESS_MAIN(tst_OwnedFolder)
#include "tst_ownedfolder.moc"
