#include "config/vellumosettings.h"
#include "scriptedprompter.h"
#include "settingstestsupport.h"
#include "testenvironment.h"
#include "ui/settings/generalsettingswidget.h"
#include "ui/settings/proxysettingswidget.h"
#include "ui/settings/settingsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QListView>
#include <QScrollBar>
#include <QTabWidget>
#include <QTranslator>
#include <QtTest>

using SettingsTestSupport::child;

namespace {

QPushButton *button(const QDialog &dialog, QDialogButtonBox::StandardButton which)
{
    return child<QDialogButtonBox>(&dialog, "buttonBox")->button(which);
}

QString storedDigest()
{
    QSettings machine(QSettings::NativeFormat, QSettings::SystemScope, "Korvane", "Vellumo");
    return machine.value("1.80/AdminPassword").toString();
}

} // namespace

class tst_SettingsDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_folders = TestEnvironment::isolateSettings();
        m_settings.reset(new VellumoSettings);
        m_prompter.reset(new ScriptedPrompter);
    }

    void showsThreeTabsAndStartsWithApplyDisabled()
    {
        SettingsDialog dialog(m_settings.get());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
        auto *tabs = child<QTabWidget>(&dialog, "tabWidget");
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->currentIndex(), 0);
        const QStringList names{tabs->widget(0)->objectName(), tabs->widget(1)->objectName(),
                                tabs->widget(2)->objectName()};
        QCOMPARE(names, (QStringList{"tabGeneral", "tabProxy", "tabServers"}));
        QCOMPARE(tabs->tabText(0), QStringLiteral("General"));
        QVERIFY(child<QWidget>(&dialog, "tabPrint"));
        QVERIFY(!button(dialog, QDialogButtonBox::Apply)->isEnabled());
        QVERIFY(!dialog.property("isModified").toBool());
        // Everything is writable here, so no page warns.
        for (QLabel *label : dialog.findChildren<QLabel *>("labelPermissionsWarningText"))
            QVERIFY(label->isHidden());
    }

    void applyFollowsAnEditAndItsUndo()
    {
        QNetworkProxy stored(QNetworkProxy::HttpProxy, "proxy.example", 3128);
        m_settings->setProxy(stored);
        SettingsDialog dialog(m_settings.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QPushButton *apply = button(dialog, QDialogButtonBox::Apply);
        auto *host = child<QLineEdit>(&dialog, "hostLineEdit");
        host->setFocus();
        QTest::keyClick(host, Qt::Key_End);
        QTest::keyClicks(host, "x");
        QVERIFY(apply->isEnabled());
        QTest::keyClick(host, Qt::Key_Backspace);
        QCOMPARE(host->text(), QStringLiteral("proxy.example"));
        QVERIFY(!apply->isEnabled());

        auto *port = child<QSpinBox>(&dialog, "portSpinBox");
        port->setValue(8080);
        QVERIFY(apply->isEnabled());
        apply->click();
        QVERIFY(!apply->isEnabled());
        QCOMPARE(m_settings->proxy().port(), quint16(8080));
        QCOMPARE(QNetworkProxy::applicationProxy().port(), quint16(8080));
        QVERIFY(dialog.isVisible());
    }

    void okWritesEveryPageAndCancelWritesNothing_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }
    void okWritesEveryPageAndCancelWritesNothing()
    {
        QFETCH(bool, ok);
        SettingsDialog dialog(m_settings.get());
        child<QLineEdit>(&dialog, "hostLineEdit")->setText("proxy.example");
        button(dialog, ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        QCOMPARE(dialog.result(), ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(m_settings->proxy().hostName(), ok ? QStringLiteral("proxy.example") : QString());
        // Only what was edited is written: the unchanged language is not.
        QSettings user(QSettings::NativeFormat, QSettings::UserScope, "Korvane", "Vellumo");
        QVERIFY(!user.contains("1.80/Language/locale"));
        auto *restart = child<QLabel>(&dialog, "labelRestartRequired");
        QCOMPARE(restart->isHidden(), !ok);
    }

    void applyFollowsTheLogSwitches_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("eventLogStored");
        QTest::addColumn<bool>("debugStored");
        QTest::addColumn<bool>("eventLogWritten");
        QTest::addColumn<bool>("debugWritten");
        QTest::newRow("event log on") << "checkBoxEventLog" << false << false << true << false;
        QTest::newRow("event log off") << "checkBoxEventLog" << true << true << false << true;
        QTest::newRow("debug output on") << "checkBoxDebugOutput" << false << false << false << true;
        QTest::newRow("debug output off") << "checkBoxDebugOutput" << true << true << true << false;
    }
    void applyFollowsTheLogSwitches()
    {
        QFETCH(QString, box);
        QFETCH(bool, eventLogStored);
        QFETCH(bool, debugStored);
        QFETCH(bool, eventLogWritten);
        QFETCH(bool, debugWritten);
        m_settings->setEventLogEnabled(eventLogStored);
        m_settings->setDebugOutput(debugStored);
        SettingsDialog dialog(m_settings.get());
        QPushButton *apply = button(dialog, QDialogButtonBox::Apply);
        QCOMPARE(child<QCheckBox>(&dialog, "checkBoxEventLog")->isChecked(), eventLogStored);
        QCOMPARE(child<QCheckBox>(&dialog, "checkBoxDebugOutput")->isChecked(), debugStored);
        auto *debugRestart = child<QLabel>(&dialog, "labelDebugRestartRequired");
        QVERIFY(debugRestart->isHidden());

        auto *toggled = child<QCheckBox>(&dialog, box.toLatin1().constData());
        toggled->click();
        QVERIFY(apply->isEnabled());
        toggled->click();
        QVERIFY(!apply->isEnabled());
        toggled->click();
        apply->click();
        QVERIFY(!apply->isEnabled());

        // Both switches are written, the untouched one with its old value.
        QSettings machine(QSettings::NativeFormat, QSettings::SystemScope, "Korvane", "Vellumo");
        QCOMPARE(machine.value("1.80/Log/Enabled").toBool(), eventLogWritten);
        QCOMPARE(machine.value("1.80/Log/DebugOutput").toBool(), debugWritten);
        QCOMPARE(m_settings->eventLogEnabled(), eventLogWritten);
        QCOMPARE(m_settings->debugOutput(), debugWritten);
        // Only a changed debug switch needs a restart to take effect.
        QCOMPARE(debugRestart->isHidden(), debugWritten == debugStored);
    }

    void switchingProtectionOn_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("password given") << true;
        QTest::newRow("password dialog cancelled") << false;
    }
    void switchingProtectionOn()
    {
        QFETCH(bool, accepted);
        m_prompter->dialogHandler = [accepted](QDialog &dialog) {
            child<QLineEdit>(&dialog, "lineEditNewPassword")->setText("Secret");
            child<QLineEdit>(&dialog, "lineEditNewPasswordConfirmation")->setText("Secret");
            return accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        SettingsDialog dialog(m_settings.get());
        auto *protect = child<QCheckBox>(&dialog, "checkBoxProtectSettings");
        auto *change = child<QPushButton>(&dialog, "pushButtonChecngePassword");
        QVERIFY(!protect->isChecked());
        QVERIFY(!change->isEnabled());
        protect->click();
        QCOMPARE(m_prompter->dialogs, QStringList{"PasswordDialogClass"});
        QCOMPARE(protect->isChecked(), accepted);
        QCOMPARE(change->isEnabled(), accepted);
        // Stored at once, as a digest; Cancel in the settings dialog keeps it.
        button(dialog, QDialogButtonBox::Cancel)->click();
        QCOMPARE(m_settings->hasAdminPassword(), accepted);
        QCOMPARE(m_settings->checkAdminPassword("Secret"), accepted);
        QCOMPARE(storedDigest(), accepted ? QStringLiteral("1e6947ac7fb3a9529a9726eb692c8cc5") : QString());
        QVERIFY(!storedDigest().contains("Secret"));
    }

    void changingThePassword()
    {
        m_settings->setAdminPassword("Old");
        m_prompter->dialogHandler = [](QDialog &dialog) {
            child<QLineEdit>(&dialog, "lineEditNewPassword")->setText("New");
            child<QLineEdit>(&dialog, "lineEditNewPasswordConfirmation")->setText("New");
            return int(QDialog::Accepted);
        };
        SettingsDialog dialog(m_settings.get());
        QVERIFY(child<QCheckBox>(&dialog, "checkBoxProtectSettings")->isChecked());
        child<QPushButton>(&dialog, "pushButtonChecngePassword")->click();
        QVERIFY(m_settings->checkAdminPassword("New"));
        QVERIFY(!m_settings->checkAdminPassword("Old"));
    }

    void switchingProtectionOff_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("yes") << int(QMessageBox::Yes) << false;
        QTest::newRow("no") << int(QMessageBox::No) << true;
    }
    void switchingProtectionOff()
    {
        QFETCH(int, answer);
        QFETCH(bool, kept);
        m_settings->setAdminPassword("Secret");
        m_prompter->boxAnswer = answer;
        SettingsDialog dialog(m_settings.get());
        auto *protect = child<QCheckBox>(&dialog, "checkBoxProtectSettings");
        protect->click();
        QCOMPARE(m_prompter->boxes.size(), 1);
        const ScriptedPrompter::Box box = m_prompter->boxes.first();
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.title, QStringLiteral("Disable password protection"));
        QCOMPARE(box.text, QStringLiteral("Do you really want to disable password?<br>This action cannot be undone."));
        QCOMPARE(box.buttons.size(), 2);
        QCOMPARE(protect->isChecked(), kept);
        QCOMPARE(m_settings->hasAdminPassword(), kept);
        QVERIFY(m_prompter->dialogs.isEmpty());
    }

    void proxyControls_data()
    {
        QTest::addColumn<int>("storedType");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("shownType");
        QTest::addColumn<bool>("hostEnabled");
        QTest::addColumn<bool>("authChecked");
        QTest::newRow("nothing stored") << -1 << "" << "Direct connection" << false << false;
        QTest::newRow("http with user") << int(QNetworkProxy::HttpProxy) << "reader" << "Http proxy" << true << true;
        QTest::newRow("socks without user") << int(QNetworkProxy::Socks5Proxy) << "" << "Socks5 proxy" << true << false;
        QTest::newRow("caching proxy") << int(QNetworkProxy::HttpCachingProxy) << "" << "" << true << false;
    }
    void proxyControls()
    {
        QFETCH(int, storedType);
        QFETCH(QString, user);
        QFETCH(QString, shownType);
        QFETCH(bool, hostEnabled);
        QFETCH(bool, authChecked);
        if (storedType != -1)
            m_settings->setProxy(QNetworkProxy(QNetworkProxy::ProxyType(storedType), "proxy.example", 3128, user,
                                               user.isEmpty() ? QString() : QStringLiteral("pw")));
        ProxySettingsWidget page(m_settings.get());
        QCOMPARE(child<QComboBox>(&page, "typeComboBox")->currentText(), shownType);
        QCOMPARE(child<QLineEdit>(&page, "hostLineEdit")->isEnabled(), hostEnabled);
        QCOMPARE(child<QSpinBox>(&page, "portSpinBox")->isEnabled(), hostEnabled);
        QCOMPARE(child<QCheckBox>(&page, "authCheckBox")->isChecked(), authChecked);
        QCOMPARE(child<QLineEdit>(&page, "loginLineEdit")->isEnabled(), authChecked);
        QCOMPARE(child<QLineEdit>(&page, "passwordLineEdit")->echoMode(), QLineEdit::Password);
        QVERIFY(!page.isModified());
        // Written back unchanged, not turned into "no proxy".
        page.submit();
        QCOMPARE(m_settings->proxy().type(), storedType == -1 ? QNetworkProxy::NoProxy
                                                              : QNetworkProxy::ProxyType(storedType));
    }

    void directConnectionDisablesHostPortAndAuthentication()
    {
        m_settings->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "proxy.example", 3128, "reader", "pw"));
        ProxySettingsWidget page(m_settings.get());
        QSignalSpy changed(&page, &ProxySettingsWidget::changed);
        auto *type = child<QComboBox>(&page, "typeComboBox");
        type->setCurrentIndex(type->findText("Direct connection"));
        QVERIFY(!changed.isEmpty());
        QVERIFY(!child<QLineEdit>(&page, "hostLineEdit")->isEnabled());
        QVERIFY(!child<QSpinBox>(&page, "portSpinBox")->isEnabled());
        auto *auth = child<QCheckBox>(&page, "authCheckBox");
        QVERIFY(!auth->isEnabled());
        QVERIFY(!auth->isChecked());
        auto *login = child<QLineEdit>(&page, "loginLineEdit");
        QVERIFY(!login->isEnabled());
        QCOMPARE(login->text(), QStringLiteral("reader"));
        QVERIFY(page.isModified());
        page.submit();
        const QNetworkProxy stored = m_settings->proxy();
        QCOMPARE(stored.type(), QNetworkProxy::NoProxy);
        QVERIFY(stored.user().isEmpty());
        QVERIFY(stored.password().isEmpty());

        type->setCurrentIndex(type->findText("Socks5 proxy"));
        QVERIFY(child<QLineEdit>(&page, "hostLineEdit")->isEnabled());
        QVERIFY(auth->isEnabled());
        QCOMPARE(child<QSpinBox>(&page, "portSpinBox")->minimum(), 1);
        QCOMPARE(child<QSpinBox>(&page, "portSpinBox")->maximum(), 65535);
    }

    // At the size the dialog opens with, in every language: the servers
    // list shows a usual title without scrolling sideways, and the proxy
    // type shows its longest item whole.
    void layoutFitsInEveryLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("en") << "en";
        QTest::newRow("de") << "de";
        QTest::newRow("ru") << "ru";
    }
    void layoutFitsInEveryLanguage()
    {
        QFETCH(QString, code);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral("Vellumo_") + code, QCoreApplication::applicationDirPath()));
        QCoreApplication::installTranslator(&translator);
        ServerConfiguration server;
        server.setTitle(QStringLiteral("Main reading room"));
        server.setFqdn(QStringLiteral("docs.library.example"));
        server.setRoom(QStringLiteral("hall"));
        m_settings->setServers({server, server});

        SettingsDialog dialog(m_settings.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *tabs = child<QTabWidget>(&dialog, "tabWidget");
        tabs->setCurrentIndex(2);
        auto *list = child<QListView>(&dialog, "serversView");
        QTRY_VERIFY(list->isVisible());
        QTest::qWait(50);
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        tabs->setCurrentIndex(1);
        auto *type = child<QComboBox>(&dialog, "typeComboBox");
        QTRY_VERIFY(type->isVisible());
        const int widest = type->fontMetrics().horizontalAdvance(type->itemText(0));
        QVERIFY2(type->width() > widest, qPrintable(type->itemText(0)));
        QCoreApplication::removeTranslator(&translator);
    }

    void readOnlyStoreLocksTheMachineWideSettings()
    {
        m_settings->setAdminPassword("Secret");
        m_settings->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "proxy.example", 3128));
        QVERIFY(SettingsTestSupport::makeMachineStoreReadOnly(m_folders));
        QVERIFY(!m_settings->isWritable());
        QVERIFY(m_settings->hasAdminPassword());

        SettingsDialog dialog(m_settings.get());
        const QList<QLabel *> warnings = dialog.findChildren<QLabel *>("labelPermissionsWarningText");
        QCOMPARE(warnings.size(), 4);
        for (QLabel *label : warnings)
            QVERIFY(!label->isHidden());
        QVERIFY(!child<QCheckBox>(&dialog, "checkBoxProtectSettings")->isEnabled());
        QVERIFY(!child<QPushButton>(&dialog, "pushButtonChecngePassword")->isEnabled());
        QVERIFY(child<QComboBox>(&dialog, "comboBoxInterfaceLanguage")->isEnabled());
        QVERIFY(!child<QCheckBox>(&dialog, "checkBoxEventLog")->isEnabled());
        QVERIFY(!child<QCheckBox>(&dialog, "checkBoxDebugOutput")->isEnabled());
        QVERIFY(!child<QComboBox>(&dialog, "typeComboBox")->isEnabled());
        QVERIFY(!child<QCheckBox>(&dialog, "authCheckBox")->isEnabled());
        auto *host = child<QLineEdit>(&dialog, "hostLineEdit");
        QVERIFY(host->isReadOnly());
        QCOMPARE(host->text(), QStringLiteral("proxy.example"));
        QVERIFY(child<QSpinBox>(&dialog, "portSpinBox")->isReadOnly());
        // The language is the reader's own and is still written once chosen.
        auto *language = child<QComboBox>(&dialog, "comboBoxInterfaceLanguage");
        QVERIFY(language->count() > 1);
        language->setCurrentIndex(language->count() - 1);
        button(dialog, QDialogButtonBox::Ok)->click();
        QSettings user(QSettings::NativeFormat, QSettings::UserScope, "Korvane", "Vellumo");
        QVERIFY(user.contains("1.80/Language/locale"));
    }

private:
    TestEnvironment::Folders m_folders;
    std::unique_ptr<VellumoSettings> m_settings;
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

QTEST_MAIN(tst_SettingsDialog)
#include "tst_settingsdialog.moc"
