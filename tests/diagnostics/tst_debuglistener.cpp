#include "diagnostics/debuglistener.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using Logging::DebugListener;

class tst_DebugListener : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        DebugListener::instance()->setDirectory(m_dir.path());
        DebugListener::instance()->setName(QStringLiteral("Vellumo"));
        QFile::remove(todaysFile());
    }

    void lineFormat_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("line");
        QTest::newRow("time only") << 1 << QStringLiteral("13:05:07.042 x");
        QTest::newRow("time and thread") << 3 << QStringLiteral("13:05:07.042 QThread(0x1) x");
        QTest::newRow("bare") << 0 << QStringLiteral("x");
    }
    void lineFormat()
    {
        QFETCH(int, flags);
        QFETCH(QString, line);
        DebugListener::instance()->setFlags(flags);
        QCOMPARE(DebugListener::instance()->line(QStringLiteral("x"), QTime(13, 5, 7, 42), QStringLiteral("QThread(0x1)")),
                 line);
    }

    void dailyFileName()
    {
        QCOMPARE(DebugListener::instance()->fileName(QDate(2026, 3, 9)), m_dir.path() + QStringLiteral("/Vellumo-20260309.log"));
    }

    void unwritableProgramFolderFallsBackToUserData()
    {
        DebugListener::instance()->setDirectory(QString());
        const QString dir = DebugListener::instance()->directory();
        QVERIFY(QFileInfo(dir).isWritable());
        DebugListener::instance()->setDirectory(m_dir.path());
    }

    void messagesFromThreadsArriveInPostingOrder()
    {
        DebugListener *listener = DebugListener::instance();
        listener->setFlags(0);
        listener->install();
        qDebug("first");
        QThread *worker = QThread::create([] {
            for (int i = 0; i < 50; ++i)
                qWarning("worker %d", i);
        });
        worker->start();
        worker->wait();
        delete worker;
        qCritical("last");
        listener->uninstall();
        QCoreApplication::processEvents();

        QFile file(todaysFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 53); // 52 lines and what follows the last line end
        QCOMPARE(lines.first(), QByteArray("first\r"));
        for (int i = 0; i < 50; ++i)
            QCOMPARE(lines.at(1 + i), QByteArray("worker ") + QByteArray::number(i) + '\r');
        QCOMPARE(lines.at(51), QByteArray("last\r"));
        QVERIFY(lines.last().isEmpty());
    }

private:
    QString todaysFile() const { return DebugListener::instance()->fileName(QDate::currentDate()); }
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(tst_DebugListener)
#include "tst_debuglistener.moc"
