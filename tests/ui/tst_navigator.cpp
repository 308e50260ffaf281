// The page navigator: clamping, the order of its signals, and the reset state.

#include "ui/navigator.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// Every signal of a navigator as one line, in the order emitted.
struct SignalLog : QObject
{
    QStringList lines;

    explicit SignalLog(Navigator &navigator)
    {
        connect(&navigator, &Navigator::isLastChanged, this, [this](bool v) { lines << QStringLiteral("last %1").arg(v); });
        connect(&navigator, &Navigator::isFirstChanged, this, [this](bool v) { lines << QStringLiteral("first %1").arg(v); });
        connect(&navigator, qOverload<>(&Navigator::changed), this, [this] { lines << QStringLiteral("changed"); });
        connect(&navigator, qOverload<int>(&Navigator::changed), this, [this](int v) { lines << QStringLiteral("int %1").arg(v); });
        connect(&navigator, qOverload<const QString &>(&Navigator::changed), this,
                [this](const QString &v) { lines << QStringLiteral("text '%1'").arg(v); });
        connect(&navigator, &Navigator::leftUnchanged, this,
                [this](const QString &v) { lines << QStringLiteral("unchanged '%1'").arg(v); });
    }
};

class tst_Navigator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void setCurrent_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("request");
        QTest::addColumn<int>("landed");
        QTest::addColumn<QStringList>("expected");
        const QString changed = QStringLiteral("changed");
        QTest::newRow("first page") << -1 << 1 << 1
                                    << QStringList{"first 1", changed, "int 1", "text '1'"};
        QTest::newRow("zero lands on 1") << 5 << 0 << 1
                                         << QStringList{"first 1", changed, "int 1", "text '1'"};
        QTest::newRow("negative lands on 1") << 5 << -7 << 1
                                             << QStringList{"first 1", changed, "int 1", "text '1'"};
        QTest::newRow("above lands on last") << 5 << 99 << 10
                                             << QStringList{"last 1", changed, "int 10", "text '10'"};
        QTest::newRow("leaving first") << 1 << 2 << 2
                                       << QStringList{"first 0", changed, "int 2", "text '2'"};
        QTest::newRow("leaving last") << 10 << 9 << 9
                                      << QStringList{"last 0", changed, "int 9", "text '9'"};
        QTest::newRow("from first to last") << 1 << 10 << 10
                                            << QStringList{"first 0", "last 1", changed, "int 10", "text '10'"};
        QTest::newRow("same page") << 4 << 4 << 4 << QStringList{"unchanged '4'"};
        QTest::newRow("clamped to same") << 10 << 11 << 10 << QStringList{"unchanged '10'"};
    }
    void setCurrent()
    {
        QFETCH(int, start);
        QFETCH(int, request);
        QFETCH(int, landed);
        QFETCH(QStringList, expected);

        Navigator navigator;
        navigator.setMax(10);
        if (start > 0)
            navigator.setCurrent(start);
        SignalLog log(navigator);
        navigator.setCurrent(request);
        QCOMPARE(navigator.current(), landed);
        QCOMPARE(log.lines, expected);
    }

    void moves()
    {
        Navigator navigator;
        navigator.setMax(5);
        navigator.setCurrent(3);
        navigator.moveNext();
        QCOMPARE(navigator.current(), 4);
        navigator.movePrev();
        navigator.movePrev();
        QCOMPARE(navigator.current(), 2);
        navigator.moveLast();
        QCOMPARE(navigator.current(), 5);
        navigator.moveNext();
        QCOMPARE(navigator.current(), 5);
        navigator.moveFirst();
        QCOMPARE(navigator.current(), 1);
        QVERIFY(navigator.isFirst());
        navigator.movePrev();
        QCOMPARE(navigator.current(), 1);
    }

    void onePageIsFirstAndLast()
    {
        Navigator navigator;
        QSignalSpy first(&navigator, &Navigator::isFirstChanged);
        QSignalSpy last(&navigator, &Navigator::isLastChanged);
        navigator.setMax(1);
        navigator.setCurrent(1);
        QCOMPARE(first.last().at(0).toBool(), true);
        QCOMPARE(last.last().at(0).toBool(), true);
    }

    void setMaxOnlyOnChange()
    {
        Navigator navigator;
        QSignalSpy last(&navigator, &Navigator::isLastChanged);
        QSignalSpy text(&navigator, qOverload<const QString &>(&Navigator::changed));
        navigator.setMax(10);
        QCOMPARE(last.count(), 1);
        QCOMPARE(last.at(0).at(0).toBool(), false);
        navigator.setMax(10);
        QCOMPARE(last.count(), 1);
        QCOMPARE(text.count(), 0);
        QCOMPARE(navigator.current(), -1);
    }

    void resetClearsOnlyTheText()
    {
        Navigator navigator;
        navigator.setMax(10);
        navigator.setCurrent(4);
        SignalLog log(navigator);
        navigator.reset();
        QCOMPARE(log.lines, QStringList{"text ''"});
        QCOMPARE(navigator.current(), -1);
        navigator.moveNext();
        QCOMPARE(log.lines, (QStringList{"text ''", "unchanged '-1'"}));
    }
};

QTEST_GUILESS_MAIN(tst_Navigator)
#include "tst_navigator.moc"
