#include "config/datalocation.h"
#include "datafolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QtTest>

class tst_DataLocation : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_folders = std::make_unique<DataFolders>();
    }
    void cleanup() { m_folders.reset(); }

    void findPrefersProgramFolder();
    void normalDirectories();

private:
    std::unique_ptr<DataFolders> m_folders;
};

void tst_DataLocation::findPrefersProgramFolder()
{
    QVERIFY(DataFolders::touch(m_folders->installed.filePath(QStringLiteral("help.pdf"))));
    QCOMPARE(DataLocation::find(QStringLiteral("help.pdf")), m_folders->installed.filePath(QStringLiteral("help.pdf")));
    QVERIFY(DataFolders::touch(m_folders->program.filePath(QStringLiteral("help.pdf"))));
    QCOMPARE(DataLocation::find(QStringLiteral("help.pdf")), m_folders->program.filePath(QStringLiteral("help.pdf")));
    QCOMPARE(DataLocation::find(QStringLiteral("missing.txt")), m_folders->program.filePath(QStringLiteral("missing.txt")));
}

void tst_DataLocation::normalDirectories()
{
    DataLocation::setDirectories({});
    const QStringList folders = DataLocation::directories();
    QCOMPARE(folders.value(0), QCoreApplication::applicationDirPath());
    // Beside the program's own prefix (bin/../share/vellumo), then the
    // configured data folder.
    QCOMPARE(folders.value(1), QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/vellumo"));
    QVERIFY(folders.last().endsWith(QLatin1String("/share/vellumo")));
}

QTEST_GUILESS_MAIN(tst_DataLocation)
#include "tst_datalocation.moc"
