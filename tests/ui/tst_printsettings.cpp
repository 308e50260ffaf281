#include "config/vellumosettings.h"
#include "scriptedprompter.h"
#include "settingstestsupport.h"
#include "testenvironment.h"
#include "ui/settings/dirpathedit.h"
#include "ui/settings/folderswidget.h"
#include "ui/settings/freeflowprofileswidget.h"
#include "ui/settings/printsettingswidget.h"
#include "ui/settings/settingsdialog.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using SettingsTestSupport::child;

class tst_PrintSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_folders = TestEnvironment::isolateSettings();
        m_settings.reset(new VellumoSettings);
        m_prompter.reset(new ScriptedPrompter);
    }

    void hiddenPageIsWrittenOnApply()
    {
        m_settings->setPrintType(PrintSettingsWidget::HotFolder);
        m_settings->setHotFolders({"/srv/print/a"});
        SettingsDialog dialog(m_settings.get());
        auto *tabs = child<QTabWidget>(&dialog, "tabWidget");
        auto *page = child<PrintSettingsWidget>(&dialog, "tabPrint");
        QCOMPARE(tabs->indexOf(page), -1);
        QVERIFY(page->isAncestorOf(child<QWidget>(&dialog, "pageHotFolders")));
        QCOMPARE(child<QComboBox>(page, "comboBoxPrintExType")->currentIndex(), 1);
        QCOMPARE(child<QStackedWidget>(page, "stackedWidgetPrintEx")->currentIndex(), 1);
        QCOMPARE(child<FoldersWidget>(page, "pageHotFolders")->folders(), QStringList{"/srv/print/a"});

        QPushButton *apply = child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Apply);
        QVERIFY(!apply->isEnabled());
        auto *extended = child<QCheckBox>(page, "checkBoxExtended");
        extended->click();
        child<FoldersWidget>(page, "pageHotFolders")->setFolders({"/srv/print/b", "/srv/print/c"});
        child<FreeFlowProfilesWidget>(page, "pageFreeFlow")->append();
        QVERIFY(apply->isEnabled());
        apply->click();
        QVERIFY(!apply->isEnabled());
        QCOMPARE(m_settings->hotFolders(), (QStringList{"/srv/print/b", "/srv/print/c"}));
        QCOMPARE(m_settings->freeFlowProfiles(), (QList<FreeFlowProfile>{{"New profile", "", ""}}));
        QSettings machine(QSettings::NativeFormat, QSettings::SystemScope, "Korvane", "Vellumo");
        QCOMPARE(machine.value("1.80/Print/Extended").toBool(), true);

        // The switch is never read back: the page opens with it off.
        PrintSettingsWidget again(m_settings.get());
        QVERIFY(!child<QCheckBox>(&again, "checkBoxExtended")->isChecked());
        QVERIFY(!child<QComboBox>(&again, "comboBoxPrintExType")->isEnabled());
        QVERIFY(!child<QStackedWidget>(&again, "stackedWidgetPrintEx")->isEnabled());
        QVERIFY(!again.isModified());
    }

    // A stored print type the list does not offer is not an edit, and stays.
    void unknownPrintTypeStaysUntilAnotherIsChosen()
    {
        m_settings->setPrintType(2);
        PrintSettingsWidget page(m_settings.get());
        QVERIFY(!page.isModified());
        page.submit();
        QCOMPARE(m_settings->printType(), 2);
        child<QComboBox>(&page, "comboBoxPrintExType")->setCurrentIndex(PrintSettingsWidget::HotFolder);
        QVERIFY(page.isModified());
        page.submit();
        QCOMPARE(m_settings->printType(), int(PrintSettingsWidget::HotFolder));
    }

    void switchGreysTheChoiceButKeepsIt()
    {
        PrintSettingsWidget page(m_settings.get());
        auto *extended = child<QCheckBox>(&page, "checkBoxExtended");
        auto *type = child<QComboBox>(&page, "comboBoxPrintExType");
        QCOMPARE(type->count(), 2);
        QCOMPARE(type->itemText(0), QStringLiteral("Xerox Free Flow"));
        QCOMPARE(type->itemText(1), QStringLiteral("Hot Folder"));
        extended->click();
        QVERIFY(type->isEnabled());
        type->setCurrentIndex(1);
        QCOMPARE(child<QStackedWidget>(&page, "stackedWidgetPrintEx")->currentIndex(), 1);
        extended->click();
        QVERIFY(!type->isEnabled());
        QCOMPARE(child<QStackedWidget>(&page, "stackedWidgetPrintEx")->currentIndex(), 1);
        QVERIFY(page.isModified());
        page.submit();
        QCOMPARE(m_settings->printType(), 1);
    }

    void foldersComeFromTheFolderChooser_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("chosen") << "/srv/print/hot" << QStringList{QDir::toNativeSeparators("/srv/print/hot")};
        QTest::newRow("cancelled") << "" << QStringList{};
    }
    void foldersComeFromTheFolderChooser()
    {
        QFETCH(QString, chosen);
        QFETCH(QStringList, listed);
        FoldersWidget folders;
        QSignalSpy changed(&folders, &FoldersWidget::changed);
        m_prompter->directoryAnswer = chosen;
        child<QAction>(&folders, "actionAppend")->trigger();
        QCOMPARE(m_prompter->directoryDialogs, (QList<QStringList>{{QString(), QString()}}));
        QCOMPARE(folders.folders(), listed);
        QCOMPARE(changed.isEmpty(), listed.isEmpty());
    }

    void removingSeveralSelectedFolders()
    {
        FoldersWidget folders;
        folders.setFolders({"a", "b", "c", "d", "e"});
        auto *view = child<QListView>(&folders, "listView");
        QItemSelection selection;
        for (int row : {0, 2, 4})
            selection.select(view->model()->index(row, 0), view->model()->index(row, 0));
        view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        child<QAction>(&folders, "actionRemove")->trigger();
        QCOMPARE(folders.folders(), (QStringList{"b", "d"}));
    }

    void profilesTable()
    {
        FreeFlowProfilesWidget profiles;
        QSignalSpy changed(&profiles, &FreeFlowProfilesWidget::changed);
        profiles.setProfiles({{"Colour", "/srv/ff/colour", "/jobs/colour"}, {"Mono", "/srv/ff/mono", ""}});
        auto *tree = child<QTreeWidget>(&profiles, "treeWidget");
        QCOMPARE(tree->topLevelItemCount(), 2);
        QCOMPARE(tree->headerItem()->text(2), QStringLiteral("Server-relative path"));
        QCOMPARE(tree->topLevelItem(0)->text(1), QDir::toNativeSeparators("/srv/ff/colour"));

        tree->topLevelItem(1)->setText(0, "Black");
        QCOMPARE(changed.size(), 1);
        tree->topLevelItem(0)->setSelected(true);
        tree->topLevelItem(1)->setSelected(true);
        child<QAction>(&profiles, "actionRemove")->trigger();
        QCOMPARE(tree->topLevelItemCount(), 0);
        child<QAction>(&profiles, "actionAppend")->trigger();
        QCOMPARE(profiles.profiles(), (QList<FreeFlowProfile>{{"New profile", "", ""}}));
        QCOMPARE(tree->currentItem(), tree->topLevelItem(0));
        QCOMPARE(changed.size(), 3);

        // Only the folder column edits with the folder chooser.
        QStyleOptionViewItem option;
        const QModelIndex folderCell = tree->model()->index(0, 1);
        std::unique_ptr<QWidget> editor(
            tree->itemDelegateForIndex(folderCell)->createEditor(tree->viewport(), option, folderCell));
        QVERIFY(qobject_cast<DirPathEdit *>(editor.get()));
        const QModelIndex nameCell = tree->model()->index(0, 0);
        std::unique_ptr<QWidget> nameEditor(
            tree->itemDelegateForIndex(nameCell)->createEditor(tree->viewport(), option, nameCell));
        QVERIFY(!qobject_cast<DirPathEdit *>(nameEditor.get()));
    }

    void dirPathEditChoosesFromItsText_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("shown");
        QTest::newRow("chosen") << "/srv/new" << QDir::toNativeSeparators("/srv/new");
        QTest::newRow("cancelled") << "" << QDir::toNativeSeparators("/srv/old");
    }
    void dirPathEditChoosesFromItsText()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, shown);
        DirPathEdit edit;
        edit.setPath("/srv/old");
        m_prompter->directoryAnswer = chosen;
        child<QToolButton>(&edit, "toolButton")->click();
        QCOMPARE(m_prompter->directoryDialogs.value(0).value(1), QDir::toNativeSeparators("/srv/old"));
        QCOMPARE(edit.path(), shown);
    }

    void readOnlyStoreDisablesThePage()
    {
        QVERIFY(SettingsTestSupport::makeMachineStoreReadOnly(m_folders));
        PrintSettingsWidget page(m_settings.get());
        QVERIFY(!child<QLabel>(&page, "labelPermissionsWarningText")->isHidden());
        QVERIFY(!child<QLabel>(&page, "labelPermissionsWarning")->isHidden());
        QVERIFY(!child<QCheckBox>(&page, "checkBoxExtended")->isEnabled());
        QVERIFY(!child<QComboBox>(&page, "comboBoxPrintExType")->isEnabled());
        QVERIFY(!child<QStackedWidget>(&page, "stackedWidgetPrintEx")->isEnabled());
    }

private:
    TestEnvironment::Folders m_folders;
    std::unique_ptr<VellumoSettings> m_settings;
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

QTEST_MAIN(tst_PrintSettings)
#include "tst_printsettings.moc"
