// The user guide's key table is the one the program's actions make: a key
// added, changed or dropped in the program fails here until the guide
// follows. Run with VELLUMO_UPDATE_GUIDE=1 to write the table into the
// guide in the source tree. The Russian and German guides translate the
// table's names, so they are held to the same keys, row by row.

#include "config/vellumosettings.h"
#include "testenvironment.h"
#include "ui/keytable.h"
#include "ui/mainwindow.h"

#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QtTest>

namespace {

QString actionsTable()
{
    VellumoSettings settings;
    MainWindow window(MainWindow::Services{&settings, nullptr, nullptr, nullptr});
    QList<QMenu *> menus;
    for (const char *name : {"menuFile", "menuNavigation", "menuView", "menuHelp"})
        menus << window.findChild<QMenu *>(QLatin1String(name));
    return KeyTable::html(menus, &window);
}

// Each row's keys, whatever language names the menu and command; names maps
// a guide's own key names (German "Strg") to the program's portable ones.
QStringList keyRows(const QString &table, const QList<QPair<QString, QString>> &names = {})
{
    static const QRegularExpression row(QStringLiteral("<tr>(.*?)</tr>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression key(QStringLiteral("<kbd>(.*?)</kbd>"));
    QStringList rows;
    for (const QRegularExpressionMatch &cells : row.globalMatch(table)) {
        QStringList keys;
        for (const QRegularExpressionMatch &match : key.globalMatch(cells.captured(1))) {
            QString name = match.captured(1);
            for (const auto &[own, portable] : names)
                name.replace(own, portable);
            keys << name;
        }
        if (!keys.isEmpty())
            rows << keys.join(QLatin1Char(' '));
    }
    return rows;
}

QString readGuide(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class tst_UserGuide : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestEnvironment::isolateSettings(); }

    void keyTableFollowsTheActions()
    {
        const QString table = actionsTable();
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

    void translatedGuidesHaveTheSameKeys_data()
    {
        using Names = QList<QPair<QString, QString>>;
        QTest::addColumn<QString>("language");
        QTest::addColumn<Names>("names");
        QTest::newRow("Russian") << QStringLiteral("ru") << Names();
        // German keyboards and Qt's German texts name the keys in German.
        QTest::newRow("German") << QStringLiteral("de")
                                << Names({{QStringLiteral("Strg"), QStringLiteral("Ctrl")},
                                          {QStringLiteral("Umschalt"), QStringLiteral("Shift")},
                                          {QStringLiteral("Pos1"), QStringLiteral("Home")},
                                          {QStringLiteral("Ende"), QStringLiteral("End")},
                                          {QStringLiteral("Bild auf"), QStringLiteral("PgUp")},
                                          {QStringLiteral("Bild ab"), QStringLiteral("PgDown")},
                                          {QStringLiteral("Links"), QStringLiteral("Left")},
                                          {QStringLiteral("Rechts"), QStringLiteral("Right")}});
    }

    void translatedGuidesHaveTheSameKeys()
    {
        using Names = QList<QPair<QString, QString>>;
        QFETCH(QString, language);
        QFETCH(Names, names);
        const QString path =
            QFileInfo(QStringLiteral(VELLUMO_GUIDE)).absolutePath() + QLatin1Char('/') + language + QStringLiteral("/index.html");
        const QString guide = readGuide(path);
        QVERIFY2(!guide.isEmpty(), qPrintable(path));
        const QStringList rows = keyRows(KeyTable::section(guide), names);
        QVERIFY2(!rows.isEmpty(), "the translated guide has no key table between the marks");
        QCOMPARE(rows, keyRows(actionsTable()));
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
