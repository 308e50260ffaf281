#include "scriptedprompter.h"
#include "ui/aboutdialog.h"
#include "ui/credentialsdialog.h"
#include "ui/passworddialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class tst_SmallDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void passwordConfirmation_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<bool>("okEnabled");
        QTest::newRow("both empty") << "" << "" << false;
        QTest::newRow("case differs") << "Secret" << "secret" << false;
        QTest::newRow("confirmation shorter") << "Secret" << "Secre" << false;
        QTest::newRow("equal") << "Secret" << "Secret" << true;
    }
    void passwordConfirmation()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(bool, okEnabled);
        PasswordDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Password"));
        QVERIFY(!okButton(dialog)->isEnabled());
        QTest::keyClicks(dialog.findChild<QLineEdit *>("lineEditNewPassword"), password);
        QTest::keyClicks(dialog.findChild<QLineEdit *>("lineEditNewPasswordConfirmation"), confirmation);
        QCOMPARE(okButton(dialog)->isEnabled(), okEnabled);
        QCOMPARE(dialog.password(), password);
    }

    void credentialsCancelledLeavesTheCallersValues()
    {
        ScriptedPrompter prompter;
        prompter.dialogHandler = [](QDialog &dialog) {
            // Both fields arrive filled and selected, ready to be typed over.
            auto *login = dialog.findChild<QLineEdit *>("lineEditUsername");
            auto *password = dialog.findChild<QLineEdit *>("lineEditPassword");
            if (login->selectedText() != "reader" || password->echoMode() != QLineEdit::Password)
                return int(QDialog::Accepted);
            login->setText("someone else");
            return int(QDialog::Rejected);
        };
        CredentialsDialog dialog;
        QString login = "reader", password = "old";
        QCOMPARE(dialog.askCredentials(login, password), int(QDialog::Rejected));
        QCOMPARE(login, QStringLiteral("reader"));
        QCOMPARE(password, QStringLiteral("old"));
        QCOMPARE(prompter.dialogs, QStringList{"CredentialsDialogClass"});
    }

    void credentialsAcceptedEmpty()
    {
        ScriptedPrompter prompter;
        prompter.dialogHandler = [](QDialog &dialog) {
            dialog.findChild<QLineEdit *>("lineEditUsername")->clear();
            dialog.findChild<QLineEdit *>("lineEditPassword")->clear();
            return int(QDialog::Accepted);
        };
        CredentialsDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Enter credentials"));
        QString login = "reader", password = "old";
        QCOMPARE(dialog.askCredentials(login, password), int(QDialog::Accepted));
        QVERIFY(login.isEmpty());
        QVERIFY(password.isEmpty());
    }

    void aboutShowsVersionAndOpensTheLicenceBesideTheProgram()
    {
        ScriptedPrompter prompter;
        QDir::setCurrent(QDir::tempPath());
        AboutDialog dialog;
        QCOMPARE(dialog.findChild<QLabel *>("versionLabel")->text(), QStringLiteral("Version 1.95.13624"));
        auto *licence = dialog.findChild<QLabel *>("licenseLabel");
        QVERIFY(!licence->openExternalLinks());
        const QString expected = QCoreApplication::applicationDirPath() + "/license.txt";
        QVERIFY2(licence->text().contains(expected), qPrintable(licence->text()));
        Q_EMIT licence->linkActivated(expected);
        QCOMPARE(prompter.openedUrls, QList<QUrl>{QUrl::fromLocalFile(expected)});
        QVERIFY(!dialog.findChild<QLabel *>("labelHeader")->pixmap().isNull());
    }

private:
    static QPushButton *okButton(QDialog &dialog)
    {
        return dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    }
};

QTEST_MAIN(tst_SmallDialogs)
#include "tst_smalldialogs.moc"
