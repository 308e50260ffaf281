#pragma once
// Asks the reader for the login and password a server wants.

#include <QDialog>
#include <memory>

namespace Ui { class CredentialsDialogClass; }

class CredentialsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CredentialsDialog(QWidget *parent = nullptr);
    ~CredentialsDialog() override;

    // Shows login and password, both selected; on acceptance writes the
    // entered texts back. Returns the dialog result.
    int askCredentials(QString &login, QString &password);
    // Says above the fields why the reader is asked (a refused login);
    // shown as plain text.
    void setMessage(const QString &text);

private:
    std::unique_ptr<Ui::CredentialsDialogClass> ui;
};
