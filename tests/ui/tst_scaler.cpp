// The zoom model: steps up and down between the base scales, limits, labels,
// which signals a change sends, and the free-scale action against fits.

#include "ui/scaler.h"

#include "diagnostics/eventlog.h"
#include "recordingsink.h"

#include <QAction>
#include <QActionGroup>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTest>

class tst_Scaler : public QObject
{
    Q_OBJECT

    // The labels a run of steps passes through, starting from 100 %.
    static QStringList walk(void (Scaler::*step)(), int count)
    {
        Scaler scaler;
        scaler.setValue(1.0);
        QStringList labels;
        for (int i = 0; i < count; ++i) {
            (scaler.*step)();
            labels << Scaler::label(scaler.value());
        }
        return labels;
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void labels()
    {
        Scaler scaler;
        QCOMPARE(scaler.labelsModel()->stringList(),
                 (QStringList{"50%", "75%", "100%", "125%", "150%", "200%", "250%", "300%"}));
        QCOMPARE(scaler.baseScaleActions()->actions().size(), 8);
        QCOMPARE(scaler.baseScaleActions()->actions().at(3)->text(), QStringLiteral("125%"));
        QCOMPARE(scaler.value(), -1.0);
    }

    void stepsUp()
    {
        QCOMPARE(walk(&Scaler::increase, 11),
                 (QStringList{"112.5%", "125%", "137.5%", "150%", "175%", "200%", "225%", "250%", "275%",
                              "300%", "300%"}));
    }

    void stepsDown()
    {
        QCOMPARE(walk(&Scaler::decrease, 6), (QStringList{"87.5%", "75%", "62.5%", "50%", "25%", "25%"}));
    }

    void stepsFromOutside_data()
    {
        QTest::addColumn<qreal>("start");
        QTest::addColumn<bool>("up");
        QTest::addColumn<qreal>("expected");
        QTest::newRow("up from 30%") << 0.3 << true << 0.5;
        QTest::newRow("up from 400%") << 4.0 << true << 4.0;
        QTest::newRow("down from 400%") << 4.0 << false << 3.0;
        QTest::newRow("down from 40%") << 0.4 << false << 0.25;
        QTest::newRow("up from 110%") << 1.1 << true << 1.125;
        QTest::newRow("up from 120%") << 1.2 << true << 1.25;
        QTest::newRow("down from 120%") << 1.2 << false << 1.125;
    }
    void stepsFromOutside()
    {
        QFETCH(qreal, start);
        QFETCH(bool, up);
        QFETCH(qreal, expected);
        Scaler scaler;
        scaler.setValue(start);
        up ? scaler.increase() : scaler.decrease();
        QCOMPARE(scaler.value(), expected);
    }

    void limitsAndRounding_data()
    {
        QTest::addColumn<qreal>("requested");
        QTest::addColumn<qreal>("value");
        QTest::addColumn<QString>("label");
        QTest::newRow("above the highest") << 10.0 << 6.0 << "600%";
        QTest::newRow("below the lowest") << 0.1 << 0.25 << "25%";
        QTest::newRow("four decimals") << 1.23456 << 1.2345 << "123.45%";
        QTest::newRow("typed 57") << 0.57 << 0.57 << "57%";
        QTest::newRow("typed 113") << 1.13 << 1.13 << "113%";
        QTest::newRow("base scale") << 1.5 << 1.5 << "150%";
    }
    void limitsAndRounding()
    {
        QFETCH(qreal, requested);
        QFETCH(qreal, value);
        QFETCH(QString, label);
        Scaler scaler;
        QSignalSpy text(&scaler, qOverload<const QString &>(&Scaler::scaleChanged));
        scaler.setValue(requested);
        QCOMPARE(scaler.value(), value);
        QCOMPARE(text.last().at(0).toString(), label);
    }

    void sameValueTwice()
    {
        Scaler scaler;
        QSignalSpy number(&scaler, qOverload<qreal>(&Scaler::scaleChanged));
        QSignalSpy text(&scaler, qOverload<const QString &>(&Scaler::scaleChanged));
        scaler.setValue(1.5);
        scaler.setValue(1.5);
        QCOMPARE(number.count(), 1);
        QCOMPARE(text.count(), 2);
    }

    void signalOrder()
    {
        Scaler scaler;
        QStringList order;
        connect(&scaler, &Scaler::increaseEnabledChanged, this, [&](bool e) { order << QStringLiteral("inc %1").arg(e); });
        connect(&scaler, &Scaler::decreaseEnabledChanged, this, [&](bool e) { order << QStringLiteral("dec %1").arg(e); });
        connect(&scaler, qOverload<qreal>(&Scaler::scaleChanged), this, [&](qreal v) { order << QStringLiteral("value %1").arg(v); });
        connect(&scaler, qOverload<const QString &>(&Scaler::scaleChanged), this,
                [&](const QString &v) { order << QStringLiteral("label %1").arg(v); });
        scaler.setValue(3.0);
        scaler.setValue(0.5);
        QCOMPARE(order, (QStringList{"inc 0", "dec 1", "value 3", "label 300%",
                                     "inc 1", "dec 0", "value 0.5", "label 50%"}));
    }

    void fitKeepsItsAction()
    {
        Scaler scaler;
        QAction fitWidth;
        fitWidth.setCheckable(true);
        scaler.fitGroup()->addAction(&fitWidth);
        fitWidth.setChecked(true);
        scaler.setValue(0.83, true);
        QVERIFY(fitWidth.isChecked());
        scaler.increase();
        QVERIFY(!fitWidth.isChecked());
        QVERIFY(scaler.freeScaleAction()->isChecked());
        fitWidth.setChecked(true);
        scaler.setValue(2.0);
        QVERIFY(!fitWidth.isChecked());
    }

    void baseScaleActions()
    {
        Scaler scaler;
        scaler.baseScaleActions()->actions().at(5)->trigger();
        QCOMPARE(scaler.value(), 2.0);
        scaler.activateBaseScale(8);
        QCOMPARE(scaler.value(), 0.25);
        scaler.activateBaseScale(0);
        QCOMPARE(scaler.value(), 0.5);
    }

    void zoomIsLogged()
    {
        RecordingSink sink;
        Diagnostics::EventLog log;
        log.setSink(&sink);
        Scaler scaler;
        scaler.setEventLog(&log);
        scaler.setValue(10.0);
        QCOMPARE(sink.entries.size(), 1);
        QCOMPARE(sink.entries.at(0).message, QStringLiteral("Zoomed to 1000%"));
        QCOMPARE(sink.entries.at(0).eventId, 12);
        QCOMPARE(sink.entries.at(0).category, 2);
    }
};

QTEST_MAIN(tst_Scaler)
#include "tst_scaler.moc"
