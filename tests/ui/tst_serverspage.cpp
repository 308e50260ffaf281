#include "config/vellumosettings.h"
#include "../config/credentialmark.h"
#include "../config/memorysecretbackend.h"
#include "scriptedprompter.h"
#include "settingstestsupport.h"
#include "testenvironment.h"
#include "ui/settings/serversmodel.h"
#include "ui/settings/serverswidget.h"
#include "ui/settings/settingsdialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDataStream>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTranslator>
#include <QtTest>

using SettingsTestSupport::child;

namespace {

ServerConfiguration server(const QString &title, const QString &fqdn = QStringLiteral("docs.example"),
                           const QString &room = QStringLiteral("hall"))
{
    ServerConfiguration configuration;
    configuration.setTitle(title);
    configuration.setFqdn(fqdn);
    configuration.setRoom(room);
    return configuration;
}

QStringList titles(const QList<ServerConfiguration> &servers)
{
    QStringList result;
    for (const ServerConfiguration &configuration : servers)
        result << configuration.title();
    return result;
}

bool sameIcon(const QVariant &decoration, const QString &resource)
{
    return decoration.value<QIcon>().pixmap(16).toImage() == QIcon(resource).pixmap(16).toImage();
}

} // namespace

class tst_ServersPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_folders = TestEnvironment::isolateSettings();
        m_settings.reset(new VellumoSettings);
        // The old backend unregisters itself when it goes; it must go first.
        m_secrets.reset();
        m_secrets.reset(new MemorySecretBackend);
        m_prompter.reset(new ScriptedPrompter);
    }

    void listTextAndIcon_data()
    {
        QTest::addColumn<ServerConfiguration>("configuration");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("icon");
        QTest::newRow("complete") << server("Archive") << "Archive (docs.example)" << ":/Settings/Server.png";
        QTest::newRow("no room") << server("Archive", "docs.example", "")
                                 << "Archive (docs.example) - not completed" << ":/Settings/Alert.png";
        ServerConfiguration noPassword = server("Archive");
        noPassword.setUseUserInfo(true);
        noPassword.address().setUserName("reader");
        QTest::newRow("stored login without password") << noPassword << "Archive (docs.example) - not completed"
                                                       << ":/Settings/Alert.png";
    }
    void listTextAndIcon()
    {
        QFETCH(ServerConfiguration, configuration);
        QFETCH(QString, text);
        QFETCH(QString, icon);
        ServersModel model;
        model.setServers({configuration});
        QCOMPARE(model.columnCount(), 12);
        QCOMPARE(model.columnCount(model.index(0, 0)), 0);
        QCOMPARE(model.index(0, 0).data().toString(), text);
        QVERIFY(sameIcon(model.index(0, 0).data(Qt::DecorationRole), icon));
        QCOMPARE(model.index(0, 0).data(Qt::EditRole).toString(), configuration.title());
        QVERIFY(!model.index(0, 1).data(Qt::DecorationRole).isValid());
    }

    void columnsWriteTheirFields()
    {
        ServerConfiguration stored = server("Archive");
        stored.setTimeout(2500);
        ServersModel model;
        model.setServers({stored});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QCOMPARE(model.index(0, ServersModel::TimeoutSeconds).data().toInt(), 2);
        QVERIFY(model.setData(model.index(0, ServersModel::TimeoutSeconds), 7));
        QCOMPARE(model.servers().first().timeout(), 7000);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().column(), 0);
        QCOMPARE(changed.first().at(1).toModelIndex().column(), 11);

        QVERIFY(!model.index(0, ServersModel::IgnoreProxy).data().toBool());
        QVERIFY(model.setData(model.index(0, ServersModel::IgnoreProxy), true));
        QCOMPARE(model.servers().first().proxy().type(), QNetworkProxy::NoProxy);
        QVERIFY(model.setData(model.index(0, ServersModel::IgnoreProxy), false));
        QCOMPARE(model.servers().first().proxy().type(), QNetworkProxy::DefaultProxy);

        QVERIFY(model.setData(model.index(0, ServersModel::Host), "10.0.0.5"));
        QVERIFY(model.setData(model.index(0, ServersModel::Port), 9000));
        QVERIFY(model.setData(model.index(0, ServersModel::UserName), "reader"));
        QVERIFY(model.setData(model.index(0, ServersModel::Password), "pw"));
        QVERIFY(model.setData(model.index(0, ServersModel::UseUserInfo), true));
        const ServerConfiguration edited = model.servers().first();
        QCOMPARE(edited.address().host(), QStringLiteral("10.0.0.5"));
        QCOMPARE(edited.address().port(), 9000);
        QCOMPARE(edited.address().userName(), QStringLiteral("reader"));
        QCOMPARE(edited.address().password(), QStringLiteral("pw"));
        QVERIFY(edited.useUserInfo());

        // The prompt choice only mirrors the stored-credentials switch.
        changed.clear();
        QVERIFY(!model.setData(model.index(0, ServersModel::PromptUser), true));
        QVERIFY(model.setData(model.index(0, ServersModel::Title), "Archive"));
        QVERIFY(!model.setData(model.index(0, ServersModel::Title), "Other", Qt::DisplayRole));
        QVERIFY(changed.isEmpty());
    }

    void addMoveAndDelete()
    {
        m_settings->setServers({server("A"), server("B"), server("C")});
        ServersWidget page(m_settings.get());
        auto *view = child<QListView>(&page, "serversView");
        auto *title = child<QLineEdit>(&page, "titleLineEdit");
        auto action = [&](const char *name) { return child<QAction>(&page, name); };
        QCOMPARE(view->currentIndex().row(), 0);
        QCOMPARE(title->text(), QStringLiteral("A"));
        QVERIFY(!action("actionMoveTop")->isEnabled());
        QVERIFY(!action("actionMoveUp")->isEnabled());
        QVERIFY(action("actionMoveDown")->isEnabled());
        QVERIFY(action("actionRemove")->isEnabled());
        QVERIFY(!page.isModified());

        QSignalSpy changed(&page, &ServersWidget::changed);
        action("actionMoveBottom")->trigger();
        QCOMPARE(titles(page.model()->servers()), (QStringList{"B", "C", "A"}));
        QCOMPARE(view->currentIndex().row(), 2);
        QCOMPARE(title->text(), QStringLiteral("A"));
        QVERIFY(!action("actionMoveDown")->isEnabled());
        QVERIFY(!action("actionMoveBottom")->isEnabled());
        QVERIFY(!changed.isEmpty());
        QVERIFY(page.isModified());
        action("actionMoveUp")->trigger();
        action("actionMoveTop")->trigger();
        QCOMPARE(titles(page.model()->servers()), (QStringList{"A", "B", "C"}));
        QVERIFY(!page.isModified());
        action("actionMoveDown")->trigger();
        QCOMPARE(titles(page.model()->servers()), (QStringList{"B", "A", "C"}));
        QCOMPARE(view->currentIndex().row(), 1);

        action("actionRemove")->trigger();
        QCOMPARE(titles(page.model()->servers()), (QStringList{"B", "C"}));
        action("actionRemove")->trigger();
        QCOMPARE(titles(page.model()->servers()), QStringList{"B"});
        QCOMPARE(view->currentIndex().row(), 0);
        for (const char *name : {"actionMoveTop", "actionMoveUp", "actionMoveDown", "actionMoveBottom"})
            QVERIFY2(!action(name)->isEnabled(), name);

        page.submit();
        QCOMPARE(titles(m_settings->servers()), QStringList{"B"});
    }

    void addingOnAnEmptyList()
    {
        ServersWidget page(m_settings.get());
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QVERIFY(!child<QWidget>(&page, "widgetEditor")->isEnabled());
        child<QAction>(&page, "actionAppend")->trigger();
        QCOMPARE(page.model()->rowCount(), 1);
        auto *title = child<QLineEdit>(&page, "titleLineEdit");
        QCOMPARE(title->text(), QStringLiteral("New server"));
        QVERIFY(title->hasFocus());
        QVERIFY(child<QWidget>(&page, "widgetEditor")->isEnabled());
        const QModelIndex row = page.model()->index(0, 0);
        QVERIFY(sameIcon(row.data(Qt::DecorationRole), ":/Settings/Alert.png"));
        // The title reaches the model when its field loses the focus.
        child<QLineEdit>(&page, "lineEditFqdn")->setFocus();
        QCOMPARE(row.data().toString(), QStringLiteral("New server () - not completed"));
    }

    void dragAndDropRoundTrip()
    {
        ServerConfiguration first = server("A", "a.example");
        first.setUseHostPort(true);
        first.address().setHost("10.0.0.1");
        first.address().setPort(9000);
        first.setUseUserInfo(true);
        first.address().setUserName("reader");
        first.address().setPassword("secret");
        first.setTimeout(20000);
        first.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        m_settings->setServers({first, server("B"), server("C")});
        ServersWidget page(m_settings.get());
        ServersModel *model = page.model();
        QCOMPARE(model->mimeTypes(), QStringList{"application/vellumo.server.list"});
        QVERIFY(model->flags(model->index(0, 0)) & Qt::ItemIsDragEnabled);
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsDropEnabled));
        QVERIFY(model->flags(QModelIndex()) & Qt::ItemIsDropEnabled);
        QCOMPARE(model->supportedDropActions(), Qt::MoveAction);

        const ServerConfiguration dragged = model->servers().first();
        // The password stays in the secret store until a login reads it.
        QVERIFY(dragged.address().password().isEmpty());
        QCOMPARE(m_secrets->passwordOf(dragged), QStringLiteral("secret"));
        std::unique_ptr<QMimeData> data(model->mimeData({model->index(0, 0), model->index(0, 3)}));
        QByteArray expected;
        {
            QDataStream out(&expected, QIODevice::WriteOnly);
            out << qint32(1) << QString("A") << QString("a.example") << QString("hall")
                << QUrl("//reader@10.0.0.1:9000") << qint32(20000) << true << true
                << qint32(QNetworkProxy::NoProxy);
        }
        // Everything but the password, which other programs could read.
        QCOMPARE(data->data("application/vellumo.server.list"), expected);
        QVERIFY(!data->data("application/vellumo.server.list").contains("secret"));

        // The view drops the copy after the last row, then removes the original.
        QVERIFY(model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, QModelIndex()));
        QCOMPARE(model->rowCount(), 4);
        QVERIFY(model->removeRows(0, 1));
        QCOMPARE(titles(model->servers()), (QStringList{"B", "C", "A"}));
        QCOMPARE(model->servers().last(), dragged);
        auto *view = child<QListView>(&page, "serversView");
        QTRY_COMPARE(view->currentIndex().row(), 2);
        // Moved within the list, the server still knows where its password is kept.
        QCOMPARE(m_secrets->passwordOf(model->servers().last()), QStringLiteral("secret"));
        QCOMPARE(child<QLineEdit>(&page, "lineEditUsername")->text(), QStringLiteral("reader"));

        // Bytes from elsewhere arrive without a password.
        QMimeData foreign;
        foreign.setData("application/vellumo.server.list", expected);
        QVERIFY(model->dropMimeData(&foreign, Qt::MoveAction, 0, 0, QModelIndex()));
        QCOMPARE(model->servers().first().address().userName(), QStringLiteral("reader"));
        QVERIFY(model->servers().first().address().password().isEmpty());
        QCOMPARE(model->servers().first().timeout(), 20000);
    }

    // The field of a password kept in the secret store says so instead of
    // looking empty, until another login makes the kept one meaningless.
    void passwordFieldSaysWhenThePasswordIsKept()
    {
        ServerConfiguration kept = server("A", "a.example");
        kept.setUseUserInfo(true);
        kept.address().setUserName("reader");
        kept.address().setPassword("secret");
        m_settings->setServers({kept, server("B")});
        ServersWidget page(m_settings.get());
        auto *password = child<QLineEdit>(&page, "lineEditPassword");
        QVERIFY(password->text().isEmpty());
        QVERIFY(!password->placeholderText().isEmpty());

        auto *view = child<QListView>(&page, "serversView");
        view->setCurrentIndex(page.model()->index(1, 0));
        QVERIFY(password->placeholderText().isEmpty());
        view->setCurrentIndex(page.model()->index(0, 0));
        QVERIFY(!password->placeholderText().isEmpty());

        QVERIFY(page.model()->setData(page.model()->index(0, ServersModel::UserName), QStringLiteral("other")));
        QVERIFY(password->placeholderText().isEmpty());
    }

    void dropsThatBringNothingAreRefused_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("column");
        QByteArray empty;
        QDataStream(&empty, QIODevice::WriteOnly) << qint32(0);
        QByteArray truncated;
        QDataStream(&truncated, QIODevice::WriteOnly) << qint32(3);
        QTest::newRow("other type") << "text/plain" << QByteArray("A") << 0;
        QTest::newRow("column beyond the first") << "application/vellumo.server.list" << ServersModel::encode({server("X")}) << 1;
        QTest::newRow("no servers") << "application/vellumo.server.list" << empty << 0;
        QTest::newRow("count without servers") << "application/vellumo.server.list" << truncated << 0;
    }
    void dropsThatBringNothingAreRefused()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, bytes);
        QFETCH(int, column);
        ServersModel model;
        model.setServers({server("A")});
        QMimeData data;
        data.setData(type, bytes);
        // Accepting would let the view delete the dragged row as moved.
        QVERIFY(!model.dropMimeData(&data, Qt::MoveAction, 1, column, QModelIndex()));
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(model.dropMimeData(&data, Qt::IgnoreAction, 1, column, QModelIndex()));
    }

    void uncommittedEditIsStoredByApply()
    {
        m_settings->setServers({server("Archive")});
        SettingsDialog dialog(m_settings.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto *tabs = child<QTabWidget>(&dialog, "tabWidget");
        tabs->setCurrentWidget(child<QWidget>(&dialog, "tabServers"));
        auto *title = child<QLineEdit>(&dialog, "titleLineEdit");
        title->setFocus();
        QVERIFY(title->hasFocus());
        QTest::keyClick(title, Qt::Key_End);
        QTest::keyClicks(title, " 2");
        QPushButton *apply = child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Apply);
        QVERIFY(apply->isEnabled());
        // A click through the keyboard leaves the focus in the field.
        apply->click();
        QVERIFY(title->hasFocus());
        QCOMPARE(titles(m_settings->servers()), QStringList{"Archive 2"});
        QVERIFY(!apply->isEnabled());
    }

    // A stored value the field cannot show stands until someone edits it:
    // visiting the field changes nothing.
    void valuesTheFieldsCannotHoldStandUntilEdited()
    {
        m_settings->setServers({server("A")});
        const QString longLogin(60, QLatin1Char('x'));
        {
            QSettings machine(QSettings::NativeFormat, QSettings::SystemScope, "Korvane", "Vellumo");
            machine.setValue("1.80/Servers/1/Timeout", 0); // no limit: only the store itself has it
            machine.setValue("1.80/Servers/1/UseUserInfo", true);
            machine.setValue("1.80/Servers/1/UserName", longLogin);
            machine.beginGroup("1.80/Servers/1");
            markCredentials(machine, server("A"));
        }
        ServersWidget page(m_settings.get());
        page.show();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        auto *timeout = child<QSpinBox>(&page, "timeoutSpinBox");
        auto *login = child<QLineEdit>(&page, "lineEditUsername");
        auto *title = child<QLineEdit>(&page, "titleLineEdit");
        QCOMPARE(timeout->value(), 1);
        QCOMPARE(login->text().size(), 50);
        for (QWidget *field : std::initializer_list<QWidget *>{timeout, login}) {
            field->setFocus();
            QVERIFY(!page.isModified());
            title->setFocus();
        }
        QCOMPARE(page.model()->servers().first().timeout(), 0);
        QCOMPARE(page.model()->servers().first().address().userName(), longLogin);
        QVERIFY(!page.isModified());

        timeout->setFocus();
        timeout->setValue(2);
        QVERIFY(page.isModified());
        title->setFocus();
        QCOMPARE(page.model()->servers().first().timeout(), 2000);
    }

    // OK without an edit writes nothing, so an inherited machine-wide
    // password is neither hidden nor copied into the reader's store.
    void okWithoutEditLeavesBothStoresAsTheyWere_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("administrator") << false;
        QTest::newRow("reader, read-only") << true;
    }
    void okWithoutEditLeavesBothStoresAsTheyWere()
    {
        QFETCH(bool, readOnly);
        m_secrets.reset();
        m_secrets.reset(new MemorySecretBackend(false)); // not even a keyring
        {
            ServerConfiguration shared = server("Archive", "archive.example");
            shared.setUseUserInfo(true);
            shared.address().setUserName("shared-reader");
            shared.address().setPassword("shared-secret");
            VellumoSettings installer;
            installer.setSystemScope(true);
            installer.setServers({shared, server("B", "b.example")});
            installer.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
            installer.setLanguage("de");
        }
        if (readOnly)
            QVERIFY(SettingsTestSupport::makeMachineStoreReadOnly(m_folders));
        auto bytes = [this] {
            QStringList files;
            for (const QString &folder : {m_folders.system, m_folders.user}) {
                QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
                while (it.hasNext()) {
                    QFile file(it.next());
                    files << file.fileName() + QLatin1Char('\n')
                                 + QString::fromUtf8(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
                }
            }
            files.sort();
            return files;
        };
        const QStringList before = bytes();
        QVERIFY(!before.isEmpty());
        {
            SettingsDialog dialog(m_settings.get());
            child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        }
        QCOMPARE(bytes(), before);
        const ServerConfiguration archive = m_settings->servers().value(0);
        QCOMPARE(archive.address().password(), QStringLiteral("shared-secret"));
        QVERIFY(archive.isComplete());
    }

    // Dragging the server with the shared login takes the login along; the
    // server that takes its place gets none, for any reader of the machine.
    void draggedServerTakesItsMachineWideCredentials()
    {
        {
            ServerConfiguration shared = server("Archive", "archive.example");
            shared.setUseUserInfo(true);
            shared.address().setUserName("shared-reader");
            shared.address().setPassword("shared-secret");
            VellumoSettings installer;
            installer.setSystemScope(true);
            installer.setServers({shared, server("B", "b.example"), server("C", "c.example")});
        }
        ServersWidget page(m_settings.get());
        ServersModel *model = page.model();
        std::unique_ptr<QMimeData> data(model->mimeData({model->index(0, 0)}));
        QVERIFY(model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, QModelIndex()));
        QVERIFY(model->removeRows(0, 1));
        QCOMPARE(titles(model->servers()), (QStringList{"B", "C", "Archive"}));
        page.submit();

        QTemporaryDir otherReader;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, otherReader.path());
        const QList<ServerConfiguration> seen = VellumoSettings().servers();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folders.user);
        QCOMPARE(titles(seen), (QStringList{"B", "C", "Archive"}));
        QVERIFY(seen.at(0).address().userName().isEmpty() && !seen.at(0).useUserInfo());
        QVERIFY(seen.at(1).address().userName().isEmpty() && !seen.at(1).useUserInfo());
        QCOMPARE(seen.at(2).address().userName(), QStringLiteral("shared-reader"));
        QCOMPARE(seen.at(2).address().password(), QStringLiteral("shared-secret"));
    }

    // Without a keyring a typed password cannot be kept: the page says so
    // beside the field, as soon as one is typed and again when it is refused.
    void passwordThatCannotBeKeptIsReported_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("typed") << true;
        QTest::newRow("applied") << false;
    }
    void passwordThatCannotBeKeptIsReported()
    {
        QFETCH(bool, typed);
        m_secrets.reset();
        m_secrets.reset(new MemorySecretBackend(false));
        ServerConfiguration stored = server("A");
        stored.setUseUserInfo(true);
        stored.address().setUserName("reader");
        m_settings->setServers({stored});
        ServersWidget page(m_settings.get());
        auto *notice = child<QLabel>(&page, "labelPasswordNotKept");
        QVERIFY(notice->isHidden());
        if (typed) {
            QTest::keyClicks(child<QLineEdit>(&page, "lineEditPassword"), "pw");
        } else {
            QVERIFY(page.model()->setData(page.model()->index(0, ServersModel::Password), "pw"));
            page.submit();
        }
        QVERIFY(!notice->isHidden());
        QVERIFY(notice->text().contains("keyring"));

        // With a keyring, typing says nothing.
        m_secrets.reset();
        m_secrets.reset(new MemorySecretBackend(true));
        ServersWidget other(m_settings.get());
        QTest::keyClicks(child<QLineEdit>(&other, "lineEditPassword"), "pw");
        QVERIFY(child<QLabel>(&other, "labelPasswordNotKept")->isHidden());
    }

    void readOnlyStoreKeepsCredentialsEditable()
    {
        m_settings->setServers({server("Archive")});
        QVERIFY(SettingsTestSupport::makeMachineStoreReadOnly(m_folders));
        QVERIFY(!m_settings->isWritable());
        QCOMPARE(titles(m_settings->servers()), QStringList{"Archive"});

        ServersWidget page(m_settings.get());
        QVERIFY(!child<QLabel>(&page, "labelPermissionsWarningText")->isHidden());
        for (const char *name : {"titleLineEdit", "lineEditFqdn", "lineEditHost", "roomLineEdit"})
            QVERIFY2(child<QLineEdit>(&page, name)->isReadOnly(), name);
        QVERIFY(child<QSpinBox>(&page, "timeoutSpinBox")->isReadOnly());
        QVERIFY(child<QSpinBox>(&page, "spinBoxPort")->isReadOnly());
        QVERIFY(!child<QCheckBox>(&page, "ignoreProxyCheckBox")->isEnabled());
        QVERIFY(!child<QCheckBox>(&page, "checkBoxUseHostPort")->isEnabled());
        for (const char *name : {"actionAppend", "actionRemove", "actionMoveTop", "actionMoveUp",
                                 "actionMoveDown", "actionMoveBottom"})
            QVERIFY2(!child<QAction>(&page, name)->isEnabled(), name);

        auto *login = child<QLineEdit>(&page, "lineEditUsername");
        auto *password = child<QLineEdit>(&page, "lineEditPassword");
        QVERIFY(!login->isReadOnly());
        QVERIFY(!password->isReadOnly());
        child<QRadioButton>(&page, "saveUserRadioButton")->click();
        QVERIFY(page.model()->setData(page.model()->index(0, ServersModel::UserName), "reader"));
        QVERIFY(page.model()->setData(page.model()->index(0, ServersModel::Password), "pw"));
        page.submit();

        const ServerConfiguration stored = m_settings->servers().value(0);
        QCOMPARE(stored.title(), QStringLiteral("Archive"));
        QVERIFY(stored.useUserInfo());
        QCOMPARE(stored.address().userName(), QStringLiteral("reader"));
        QCOMPARE(m_secrets->passwordOf(stored), QStringLiteral("pw"));
        // The password went to the secret store, not into the settings file.
        QCOMPARE(m_secrets->secrets.size(), 1);
        QFile userFile(m_folders.user + "/Korvane/Vellumo.conf");
        QVERIFY(userFile.open(QIODevice::ReadOnly));
        QVERIFY(!userFile.readAll().contains("pw"));
    }

    void credentialRadioButtonsCommitAtOnce()
    {
        ServerConfiguration stored = server("A");
        stored.setUseUserInfo(true);
        m_settings->setServers({stored});
        ServersWidget page(m_settings.get());
        auto *save = child<QRadioButton>(&page, "saveUserRadioButton");
        auto *prompt = child<QRadioButton>(&page, "promptUserRadioButton");
        QVERIFY(save->isChecked());
        QVERIFY(child<QLineEdit>(&page, "lineEditUsername")->isEnabled());
        prompt->click();
        QVERIFY(!page.model()->servers().first().useUserInfo());
        QVERIFY(!child<QLineEdit>(&page, "lineEditUsername")->isEnabled());
        QVERIFY(page.isModified());
    }

    // A server that becomes another one (name, room, address or proxy)
    // loses the credentials stored for it, the shared and the reader's,
    // once the administrator has agreed to it.
    void changedServerLosesItsCredentials_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("agreed");
        QTest::newRow("renamed") << int(ServersModel::Fqdn) << QVariant("new.example") << true;
        QTest::newRow("another room") << int(ServersModel::Room) << QVariant("annex") << true;
        QTest::newRow("another host") << int(ServersModel::Host) << QVariant("10.0.0.9") << true;
        QTest::newRow("another port") << int(ServersModel::Port) << QVariant(9001) << true;
        QTest::newRow("no proxy") << int(ServersModel::IgnoreProxy) << QVariant(true) << true;
        QTest::newRow("rename refused") << int(ServersModel::Fqdn) << QVariant("new.example") << false;
    }
    void changedServerLosesItsCredentials()
    {
        QFETCH(int, column);
        QFETCH(QVariant, value);
        QFETCH(bool, agreed);
        {
            ServerConfiguration shared = server("Archive", "archive.example");
            shared.setUseHostPort(true);
            shared.address().setHost("10.0.0.5");
            shared.address().setPort(9000);
            shared.setUseUserInfo(true);
            shared.address().setUserName("shared-reader");
            shared.address().setPassword("shared-secret");
            VellumoSettings installer;
            installer.setSystemScope(true);
            installer.setServers({shared});
        }
        {
            // The reader's own password for it, in the keyring.
            QList<ServerConfiguration> own = m_settings->servers();
            own[0].address().setUserName("bob");
            own[0].address().setPassword("bob-pw");
            QVERIFY(m_settings->updateServers(own, m_settings->servers()));
        }
        QCOMPARE(m_secrets->secrets.size(), 1);
        m_prompter->boxAnswer = agreed ? QMessageBox::Ok : QMessageBox::Cancel;

        ServersWidget page(m_settings.get());
        QCOMPARE(page.model()->setData(page.model()->index(0, column), value), agreed);
        QCOMPARE(m_prompter->boxes.size(), 1);
        QCOMPARE(m_prompter->boxes.first().text,
                 QStringLiteral("The login and password stored for this server will be removed."));
        QCOMPARE(page.model()->index(0, ServersModel::UserName).data().toString(),
                 agreed ? QString() : QStringLiteral("bob"));
        // Editing it further asks nothing: there is nothing left to lose.
        if (agreed)
            QVERIFY(page.model()->setData(page.model()->index(0, ServersModel::Title), "Renamed"));
        QVERIFY(page.submit());
        QCOMPARE(m_prompter->boxes.size(), 1);

        for (const bool otherReader : {false, true}) {
            QTemporaryDir folder;
            if (otherReader)
                QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
            const ServerConfiguration stored = VellumoSettings().servers().value(0);
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folders.user);
            QCOMPARE(stored.url().userInfo().isEmpty(), agreed);
            QCOMPARE(stored.address().userName().isEmpty(), agreed);
            QCOMPARE(stored.unconfirmedLogin(), QString());
        }
        QCOMPARE(m_secrets->secrets.isEmpty(), agreed);
        for (const QString &folder : {m_folders.system, m_folders.user}) {
            QFile file(folder + "/Korvane/Vellumo.conf");
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll().contains("shared-"), !agreed && folder == m_folders.system);
        }
    }

    // A reader whose own settings file cannot be written learns so, and
    // keeps the dialog with what was typed.
    void unsavedEditsStayOnScreen()
    {
        {
            VellumoSettings installer;
            installer.setSystemScope(true);
            installer.setServers({server("Archive")});
        }
        QDir(m_folders.user + "/Korvane").removeRecursively();
        QFile blocker(m_folders.user + "/Korvane");
        QVERIFY(blocker.open(QIODevice::WriteOnly) && blocker.write("not a folder") > 0);
        blocker.close();

        SettingsDialog dialog(m_settings.get());
        dialog.show();
        auto *page = child<ServersWidget>(&dialog, "tabServers");
        QVERIFY(page->model()->setData(page->model()->index(0, ServersModel::UserName), "reader"));
        child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(m_prompter->boxes.size(), 1);
        QCOMPARE(m_prompter->boxes.first().text, QStringLiteral("The server settings could not be saved."));
        QVERIFY(m_prompter->boxes.first().informativeText.contains(m_folders.user));
        QVERIFY(dialog.isVisible());
        QCOMPARE(page->model()->servers().value(0).address().userName(), QStringLiteral("reader"));
        QVERIFY(page->isModified());
        QVERIFY(child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Apply)->isEnabled());
    }

    // The notice that no keyring keeps passwords reads whole, in every
    // language, at the dialog's own size.
    void keyringNoticeFits_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ru") << "ru";
        QTest::newRow("de") << "de";
    }
    void keyringNoticeFits()
    {
        QFETCH(QString, language);
        QTranslator translator;
        QVERIFY(translator.load(QCoreApplication::applicationDirPath() + "/Vellumo_" + language + ".qm"));
        QCoreApplication::installTranslator(&translator);
        m_settings->setServers({server("Archive")});
        SettingsDialog dialog(m_settings.get());
        auto *page = child<ServersWidget>(&dialog, "tabServers");
        child<QTabWidget>(&dialog, "tabWidget")->setCurrentWidget(page);
        page->showPasswordNotKept(true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *notice = child<QLabel>(page, "labelPasswordNotKept");
        QCoreApplication::removeTranslator(&translator);
        if (language != QLatin1String("en"))
            QVERIFY(!notice->text().contains("keyring that keeps passwords"));
        QTRY_VERIFY(notice->height() >= notice->heightForWidth(notice->width()));
        // Whole inside the editor, which is whole inside the dialog.
        QWidget *editor = child<QWidget>(page, "widgetEditor");
        const QRect shown = QRect(notice->mapTo(&dialog, QPoint(0, 0)), notice->size());
        QVERIFY(dialog.rect().contains(shown));
        QVERIFY(QRect(editor->mapTo(&dialog, QPoint(0, 0)), editor->size()).contains(shown));
    }

private:
    TestEnvironment::Folders m_folders;
    std::unique_ptr<VellumoSettings> m_settings;
    std::unique_ptr<MemorySecretBackend> m_secrets;
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

QTEST_MAIN(tst_ServersPage)
#include "tst_serverspage.moc"
