#include "ui/passworddialog.h"

#include "ui_passworddialog.h"

#include <QPushButton>

PasswordDialog::PasswordDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::PasswordDialogClass)
{
    ui->setupUi(this);
    connect(ui->lineEditNewPassword, &QLineEdit::textChanged, this, &PasswordDialog::comparePasswords);
    connect(ui->lineEditNewPasswordConfirmation, &QLineEdit::textChanged, this, &PasswordDialog::comparePasswords);
    comparePasswords();
}

PasswordDialog::~PasswordDialog() = default;

QString PasswordDialog::password() const
{
    return ui->lineEditNewPassword->text();
}

void PasswordDialog::comparePasswords()
{
    const QString entered = ui->lineEditNewPassword->text();
    ui->buttonBox->button(QDialogButtonBox::Ok)
        ->setEnabled(!entered.isEmpty() && entered == ui->lineEditNewPasswordConfirmation->text());
}
