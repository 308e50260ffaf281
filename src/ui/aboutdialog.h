#pragma once
// Shows the product name, its version and a link to the licence agreement.

#include <QDialog>
#include <memory>

namespace Ui { class AboutDialogClass; }

class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

private Q_SLOTS:
    void linkClicked(const QString &link);

private:
    std::unique_ptr<Ui::AboutDialogClass> ui;
};
