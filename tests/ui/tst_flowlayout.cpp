// The basket's button bar layout: rows that wrap at the width, no hole for
// hidden buttons, and a height that follows the width.

#include "ui/flowlayout.h"

#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

Q_DECLARE_METATYPE(QList<QPoint>)

class tst_FlowLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void placement_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("hidden");
        QTest::addColumn<QList<QPoint>>("positions");
        QTest::addColumn<int>("height");
        // Four 50 × 20 buttons, 5 pixels apart.
        QTest::newRow("one row") << 230 << -1 << QList<QPoint>{{0, 0}, {55, 0}, {110, 0}, {165, 0}} << 20;
        QTest::newRow("two per row") << 110 << -1 << QList<QPoint>{{0, 0}, {55, 0}, {0, 25}, {55, 25}} << 45;
        QTest::newRow("narrower than a button")
            << 30 << -1 << QList<QPoint>{{0, 0}, {0, 25}, {0, 50}, {0, 75}} << 95;
        QTest::newRow("hidden first") << 110 << 0 << QList<QPoint>{{0, 0}, {55, 0}, {0, 25}} << 45;
        QTest::newRow("hidden second, one row") << 170 << 1 << QList<QPoint>{{0, 0}, {55, 0}, {110, 0}} << 20;
    }
    void placement()
    {
        QFETCH(int, width);
        QFETCH(int, hidden);
        QFETCH(QList<QPoint>, positions);
        QFETCH(int, height);

        QWidget bar;
        auto *layout = new FlowLayout(&bar, 5);
        layout->setContentsMargins(0, 0, 0, 0);
        QList<QPushButton *> buttons;
        for (int i = 0; i < 4; ++i) {
            auto *button = new QPushButton(QString::number(i), &bar);
            button->setFixedSize(50, 20);
            layout->addWidget(button);
            buttons << button;
        }
        if (hidden >= 0)
            buttons.at(hidden)->hide();

        QCOMPARE(layout->heightForWidth(width), height);
        layout->setGeometry(QRect(0, 0, width, height));
        QList<QPoint> placed;
        for (QPushButton *button : std::as_const(buttons)) {
            if (!button->isHidden())
                placed << button->geometry().topLeft();
        }
        QCOMPARE(placed, positions);
    }

    void geometryStartsAtTheRectangle()
    {
        QWidget bar;
        auto *layout = new FlowLayout(&bar, 5);
        auto *first = new QPushButton(&bar);
        auto *second = new QPushButton(&bar);
        first->setFixedSize(50, 20);
        second->setFixedSize(50, 30);
        layout->addWidget(first);
        layout->addWidget(second);
        layout->setGeometry(QRect(10, 7, 60, 100));
        QCOMPARE(first->geometry(), QRect(10, 7, 50, 20));
        QCOMPARE(second->geometry(), QRect(10, 32, 50, 30));
    }

    void minimumSizeIsTheLargestItemWithMargins()
    {
        QWidget bar;
        auto *layout = new FlowLayout(&bar, 5);
        layout->setContentsMargins(3, 3, 3, 3);
        auto *wide = new QPushButton(&bar);
        auto *tall = new QPushButton(&bar);
        wide->setMinimumSize(80, 10);
        tall->setMinimumSize(20, 40);
        layout->addWidget(wide);
        layout->addWidget(tall);
        QCOMPARE(layout->minimumSize(), QSize(86, 46));
        QCOMPARE(layout->sizeHint(), layout->minimumSize());
        QVERIFY(layout->hasHeightForWidth());
        QCOMPARE(layout->expandingDirections(), Qt::Orientations());
    }

    void itemsOutsideTheRangeAreNull()
    {
        FlowLayout layout;
        layout.addWidget(new QPushButton); // the layout deletes the item, not the widget
        QCOMPARE(layout.count(), 1);
        QVERIFY(!layout.itemAt(1));
        QVERIFY(!layout.itemAt(-1));
        QVERIFY(!layout.takeAt(5));
        QLayoutItem *item = layout.takeAt(0);
        QVERIFY(item);
        QCOMPARE(layout.count(), 0);
        delete item->widget();
        delete item;
    }

    void styleSpacingIsNeverNegative()
    {
        QWidget bar;
        auto *layout = new FlowLayout(&bar);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *first = new QPushButton(&bar);
        auto *second = new QPushButton(&bar);
        first->setFixedSize(50, 20);
        second->setFixedSize(50, 20);
        layout->addWidget(first);
        layout->addWidget(second);
        layout->setGeometry(QRect(0, 0, 300, 20));
        QVERIFY(second->geometry().left() >= first->geometry().right() + 1);
    }
};

QTEST_MAIN(tst_FlowLayout)
#include "tst_flowlayout.moc"
