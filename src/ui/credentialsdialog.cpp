#include "ui/credentialsdialog.h"

#include "ui/prompter.h"
#include "ui_credentialsdialog.h"

#include <QLabel>

CredentialsDialog::CredentialsDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::CredentialsDialogClass)
{
    ui->setupUi(this);
}

CredentialsDialog::~CredentialsDialog() = default;

void CredentialsDialog::setMessage(const QString &text)
{
    auto *label = findChild<QLabel *>(QStringLiteral("labelMessage"));
    if (!label) {
        label = new QLabel(this);
        label->setObjectName(QStringLiteral("labelMessage"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        ui->verticalLayout->insertWidget(0, label);
    }
    label->setText(text);
}

int CredentialsDialog::askCredentials(QString &login, QString &password)
{
    ui->lineEditUsername->setText(login);
    ui->lineEditUsername->selectAll();
    ui->lineEditPassword->setText(password);
    ui->lineEditPassword->selectAll();
    const int result = Prompter::instance()->exec(*this);
    if (result == QDialog::Accepted) {
        login = ui->lineEditUsername->text();
        password = ui->lineEditPassword->text();
    }
    return result;
}
