#pragma once
// Takes a new administrator password twice; OK only when both agree.

#include <QDialog>
#include <memory>

namespace Ui { class PasswordDialogClass; }

class PasswordDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PasswordDialog(QWidget *parent = nullptr);
    ~PasswordDialog() override;

    QString password() const;

private Q_SLOTS:
    void comparePasswords();

private:
    std::unique_ptr<Ui::PasswordDialogClass> ui;
};
