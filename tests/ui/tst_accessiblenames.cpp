// Every control a keyboard reaches in the main window and in each page of
// the settings dialog has a name a screen reader can say: its own, its
// text, or the label that is its buddy.

#include "config/vellumosettings.h"
#include "connection/connectionmanager.h"
#include "diagnostics/eventlog.h"
#include "testenvironment.h"
#include "ui/mainwindow.h"
#include "ui/settings/settingsdialog.h"

#include <QAccessible>
#include <QTabWidget>
#include <QtTest>

#include <memory>

class tst_AccessibleNames : public QObject
{
    Q_OBJECT

    // The focusable controls below root without a name, as "class objectName".
    static QStringList unnamed(QWidget *root)
    {
        QStringList missing;
        const QList<QWidget *> widgets = root->findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            // Popups (a combo box's list) are reached through their box.
            if (!(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy() || widget->window() != root->window())
                continue;
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
            if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
                missing << QStringLiteral("%1 %2").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                       widget->objectName());
        }
        return missing;
    }

private Q_SLOTS:
    void init() { TestEnvironment::isolateSettings(); }

    void everyFocusableControlHasAName_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("tab");
        QTest::newRow("main window") << "main" << QString();
        QTest::newRow("settings: general") << "settings" << "tabGeneral";
        QTest::newRow("settings: proxy") << "settings" << "tabProxy";
        QTest::newRow("settings: servers") << "settings" << "tabServers";
    }
    void everyFocusableControlHasAName()
    {
        QFETCH(QString, window);
        QFETCH(QString, tab);
        VellumoSettings settings;
        Diagnostics::EventLog eventLog;
        ConnectionManager manager;
        std::unique_ptr<QWidget> root;
        QWidget *checked = nullptr;
        if (window == QLatin1String("main")) {
            root = std::make_unique<MainWindow>(MainWindow::Services{&settings, &manager, &eventLog, nullptr});
            checked = root.get();
        } else {
            root = std::make_unique<SettingsDialog>(&settings);
            checked = root->findChild<QWidget *>(tab);
            QVERIFY(checked);
            root->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentWidget(checked);
            // The dialog's own controls are checked with its first page.
            if (tab == QLatin1String("tabGeneral"))
                checked = root.get();
        }
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        const QStringList missing = unnamed(checked);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(tst_AccessibleNames)
#include "tst_accessiblenames.moc"
