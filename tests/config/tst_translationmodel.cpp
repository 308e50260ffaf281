#include "config/datalocation.h"
#include "datafolders.h"
#include "config/translationmodel.h"
#include "testenvironment.h"

#include <QtTest>

class tst_TranslationModel : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TestEnvironment::isolateSettings();
        QStandardPaths::setTestModeEnabled(true);
        m_folders = std::make_unique<DataFolders>();
    }
    void cleanup() { m_folders.reset(); }

    void onlyAutoWithoutFiles();
    void languagesFromBothFolders();
    void dataOfOtherRolesAndColumns();

private:
    std::unique_ptr<DataFolders> m_folders;
};

void tst_TranslationModel::onlyAutoWithoutFiles()
{
    QVERIFY(DataFolders::touch(m_folders->program.filePath(QStringLiteral("qt_de.qm")))); // Qt's own, not a language of ours
    QVERIFY(DataFolders::touch(m_folders->program.filePath(QStringLiteral("Vellumo_de.ts"))));
    TranslationModel model;
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), 2);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Auto"));
    QCOMPARE(model.index(0, 1).data().toString(), QString());
    QCOMPARE(model.indexOfCode(QString()), 0);
    QCOMPARE(model.indexOfCode(QStringLiteral("de")), -1);
}

void tst_TranslationModel::languagesFromBothFolders()
{
    QVERIFY(DataFolders::touch(m_folders->program.filePath(QStringLiteral("Vellumo_de.qm"))));
    QVERIFY(DataFolders::touch(m_folders->installed.filePath(QStringLiteral("Vellumo_de.qm"))));
    QVERIFY(DataFolders::touch(m_folders->installed.filePath(QStringLiteral("Vellumo_ru.qm"))));
    TranslationModel model;
    QCOMPARE(model.rowCount(), 3);
    const int de = model.indexOfCode(QStringLiteral("de"));
    const int ru = model.indexOfCode(QStringLiteral("ru"));
    QCOMPARE(de, 1); // the program's folder comes first
    QCOMPARE(ru, 2);
    QCOMPARE(model.index(de, 0).data().toString(), QStringLiteral("German"));
    QCOMPARE(model.index(ru, 0).data().toString(), QStringLiteral("Russian"));
    QCOMPARE(model.index(ru, 1).data().toString(), QStringLiteral("ru"));
    QCOMPARE(model.indexOfCode(QStringLiteral("DE")), -1);
}

void tst_TranslationModel::dataOfOtherRolesAndColumns()
{
    QVERIFY(DataFolders::touch(m_folders->program.filePath(QStringLiteral("Vellumo_de.qm"))));
    TranslationModel model;
    QVERIFY(!model.data(model.index(1, 0), Qt::EditRole).isValid());
    QVERIFY(!model.data(model.index(1, 0), Qt::UserRole + 1).isValid());
    QVERIFY(!model.data(QModelIndex()).isValid());
    QVERIFY(!model.index(1, 2).isValid());
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
}

QTEST_GUILESS_MAIN(tst_TranslationModel)
#include "tst_translationmodel.moc"
