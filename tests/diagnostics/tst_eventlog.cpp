#include "diagnostics/eventlog.h"
#include "diagnostics/journaleventsink.h"
#include "recordingsink.h"

#include <QTemporaryDir>
#include <QtTest>

#include <syslog.h>

using namespace Diagnostics;

class tst_EventLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reportWritesOneEntryBetweenRegistrations()
    {
        RecordingSink sink;
        EventLog log;
        log.setSink(&sink);
        log.setSource(QStringLiteral("Vellumo"));
        log.report(QStringLiteral("Zoomed to 150%"), 2, 12, 2);
        QCOMPARE(sink.registrations, QStringList{QStringLiteral("Vellumo")});
        QCOMPARE(sink.deregistrations, 1);
        QCOMPARE(sink.entries.size(), 1);
        QCOMPARE(sink.entries.first(),
                 (EventEntry{QStringLiteral("Vellumo"), QStringLiteral("Zoomed to 150%"), 2, 12, 2, {}}));
    }

    void disabledLogRegistersNothing()
    {
        RecordingSink sink;
        EventLog log;
        log.setSink(&sink);
        log.setEnabled(false);
        log.report(QStringLiteral("Start"), 2, 1, 1);
        QVERIFY(sink.registrations.isEmpty());
        QVERIFY(sink.entries.isEmpty());
    }

    // The errors about access records go out whatever the switch says.
    void reportAlwaysIgnoresTheSwitch()
    {
        RecordingSink sink;
        EventLog log;
        log.setSink(&sink);
        log.setEnabled(false);
        log.reportAlways(QStringLiteral("Access registration refused"), EventLog::Error,
                         EventIds::RegistrationRefused, Categories::DocumentViewing);
        QCOMPARE(sink.entries.size(), 1);
        QCOMPARE(sink.entries.first().eventId, 23);
        QCOMPARE(sink.entries.first().category, 2);
        QCOMPARE(sink.deregistrations, 1);
    }

    void refusedSourceLosesTheEntry()
    {
        RecordingSink sink;
        sink.acceptSource = false;
        EventLog log;
        log.setSink(&sink);
        log.report(QStringLiteral("Start"), 2, 1, 1);
        QVERIFY(sink.entries.isEmpty());
        QCOMPARE(sink.deregistrations, 0);
    }

    void journalPriorities_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("priority");
        QTest::newRow("error") << 0 << LOG_ERR;
        QTest::newRow("audit failure") << 1 << LOG_WARNING;
        QTest::newRow("information") << 2 << LOG_INFO;
        QTest::newRow("audit success") << 3 << LOG_NOTICE;
        QTest::newRow("warning") << 4 << LOG_WARNING;
        QTest::newRow("unknown is information") << 17 << LOG_INFO;
    }
    void journalPriorities()
    {
        QFETCH(int, type);
        QFETCH(int, priority);
        QCOMPARE(JournalEventSink::priority(type), priority);
    }

    void journalFieldsCarryTheEntry()
    {
        const QByteArray raw("<vmo>\0\xff</vmo>", 13);
        const QList<QByteArray> fields = JournalEventSink::journalFields(
            EventEntry{QStringLiteral("Vellumo"), QStringLiteral("Error occured.\nNo server"), 0, 5, 1, raw});
        QCOMPARE(fields, (QList<QByteArray>{
                             "MESSAGE=Error occured.\nNo server", "PRIORITY=3", "SYSLOG_IDENTIFIER=Vellumo",
                             "VELLUMO_EVENT_TYPE=0", "VELLUMO_EVENT_ID=5", "VELLUMO_CATEGORY=1",
                             "VELLUMO_RAW_DATA=" + raw}));
    }

    void journalSinkFallsBackToSyslogWithoutAJournal()
    {
        // No journal socket at that path: the entry goes to syslog, which
        // accepts it whether or not a syslog daemon listens.
        QTemporaryDir dir;
        JournalEventSink sink(dir.filePath(QStringLiteral("no-journal")));
        QVERIFY(sink.registerSource(QStringLiteral("Vellumo-test")));
        sink.write(EventEntry{QStringLiteral("Vellumo-test"), QStringLiteral("test entry"), 2, 1, 1, {}});
        sink.deregisterSource();
        QVERIFY(!sink.registerSource(QString()));
    }
};

QTEST_GUILESS_MAIN(tst_EventLog)
#include "tst_eventlog.moc"
