// The user guide's key table is the one the program's actions make: a key
// added, changed or dropped in the program fails here until the guide
// follows. Run with VELLUMO_UPDATE_GUIDE=1 to write the table into the
// guide in the source tree.

#include "config/vellumosettings.h"
#include "testenvironment.h"
#include "ui/keytable.h"
#include "ui/mainwindow.h"

#include <QFile>
#include <QMenu>
#include <QtTest>

class tst_UserGuide : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestEnvironment::isolateSettings(); }

    void keyTableFollowsTheActions()
    {
        VellumoSettings settings;
        MainWindow window(MainWindow::Services{&settings, nullptr, nullptr, nullptr});
        QList<QMenu *> menus;
        for (const char *name : {"menuFile", "menuNavigation", "menuView", "menuHelp"})
            menus << window.findChild<QMenu *>(QLatin1String(name));
        const QString table = KeyTable::html(menus, &window);
        QVERIFY(table.contains(QStringLiteral("<kbd>F11</kbd>")));
        QVERIFY(table.contains(QStringLiteral("<kbd>Ctrl+O</kbd>")));
        QVERIFY(table.contains(QStringLiteral("<kbd>F3</kbd>")));

        QFile file(QStringLiteral(VELLUMO_GUIDE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString guide = QString::fromUtf8(file.readAll());
        file.close();
        QVERIFY2(KeyTable::replaceIn(guide, QStringLiteral("-")) != guide, "the guide has lost its key table's marks");
        if (qEnvironmentVariableIntValue("VELLUMO_UPDATE_GUIDE") == 1 && KeyTable::section(guide) != table) {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(KeyTable::replaceIn(guide, table).toUtf8());
            file.close();
            QSKIP("the guide's key table was written");
        }
        QVERIFY2(KeyTable::section(guide) == table,
                 "the guide's key table differs from the actions: run this test with VELLUMO_UPDATE_GUIDE=1");
    }

    void replacingKeepsTheRestOfTheGuide()
    {
        const QString guide = QStringLiteral("<p>before</p>\n"
                                             "<!-- key table: made from the program's actions, see tst_userguide -->\n"
                                             "old\n<!-- end of key table -->\n<p>after</p>\n");
        const QString written = KeyTable::replaceIn(guide, QStringLiteral("new\n"));
        QCOMPARE(KeyTable::section(written), QStringLiteral("new\n"));
        QVERIFY(written.startsWith(QStringLiteral("<p>before</p>\n")));
        QVERIFY(written.endsWith(QStringLiteral("<!-- end of key table -->\n<p>after</p>\n")));
        QCOMPARE(KeyTable::replaceIn(QStringLiteral("<p>no marks</p>"), QStringLiteral("new")),
                 QStringLiteral("<p>no marks</p>"));
    }
};

QTEST_MAIN(tst_UserGuide)
#include "tst_userguide.moc"
