// The print dialog's range applied to a job's own page list: the from-to
// range, the "Pages" field and the page set as Qt writes them (odd and even
// turned round for a range that starts on an even page), counted over the
// job's pages; the two CUPS options taken out of what the queue is told.

#include "print/printrange.h"

#include <QPrinter>
#include <QtTest>

class tst_PrintRange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void apply_data()
    {
        QTest::addColumn<int>("from"); // 0: no from-to range
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QList<int>>("kept");
        const QList<int> all{9, 4, 7, 2, 5};
        QTest::newRow("nothing chosen") << 0 << 0 << QStringList{} << all;
        QTest::newRow("from 2 to 3") << 2 << 3 << QStringList{} << QList<int>{4, 7};
        QTest::newRow("from 1 to 1") << 1 << 1 << QStringList{} << QList<int>{9};
        QTest::newRow("odd") << 0 << 0 << QStringList{QStringLiteral("page-set"), QStringLiteral("odd")}
                             << QList<int>{9, 7, 5};
        QTest::newRow("even") << 0 << 0 << QStringList{QStringLiteral("page-set"), QStringLiteral("even")}
                              << QList<int>{4, 2};
        // The reader chose odd from 2 to 5; Qt wrote even for a job that
        // would have started at 2.
        QTest::newRow("odd of 2 to 5") << 2 << 5 << QStringList{QStringLiteral("page-set"), QStringLiteral("even")}
                                       << QList<int>{7, 5};
        QTest::newRow("odd of 3 to 5") << 3 << 5 << QStringList{QStringLiteral("page-set"), QStringLiteral("odd")}
                                       << QList<int>{7, 5};
        QTest::newRow("Pages 1,3-4") << 0 << 0 << QStringList{QStringLiteral("page-ranges"), QStringLiteral("1,3-4")}
                                     << QList<int>{9, 7, 2};
        QTest::newRow("Pages beyond the job") << 0 << 0
                                              << QStringList{QStringLiteral("page-ranges"), QStringLiteral("6-9")}
                                              << QList<int>{};
        QTest::newRow("Pages and odd") << 0 << 0
                                       << QStringList{QStringLiteral("page-ranges"), QStringLiteral("2-5"),
                                                      QStringLiteral("page-set"), QStringLiteral("odd")}
                                       << QList<int>{7, 5};
        QTest::newRow("Pages unreadable") << 0 << 0
                                          << QStringList{QStringLiteral("page-ranges"), QStringLiteral("3-1")}
                                          << QList<int>{};
    }

    void apply()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, options);
        QFETCH(QList<int>, kept);
        QPrinter printer(QPrinter::HighResolution);
        if (from > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(from, to);
        }
        PrintRange::setCupsOptions(&printer, options + QStringList{QStringLiteral("sides"), QStringLiteral("one-sided")});
        QCOMPARE(PrintRange::take(&printer).apply({9, 4, 7, 2, 5}), kept);
        // What stays for the queue.
        QCOMPARE(PrintRange::cupsOptions(&printer), (QStringList{QStringLiteral("sides"), QStringLiteral("one-sided")}));
    }
};

QTEST_MAIN(tst_PrintRange)
#include "tst_printrange.moc"
