#include "ui/aboutdialog.h"

#include "config/datalocation.h"
#include "ui/prompter.h"
#include "ui_aboutdialog.h"

#include <QUrl>

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::AboutDialogClass)
{
    ui->setupUi(this);
    ui->versionLabel->setText(tr("Version ") + QStringLiteral("1.95.13624"));
    ui->licenseLabel->setText(tr("<a href=\"%1\">License agreement</a>")
                                  .arg(DataLocation::find(QStringLiteral("license.txt"))));
    connect(ui->licenseLabel, &QLabel::linkActivated, this, &AboutDialog::linkClicked);
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::linkClicked(const QString &link)
{
    Prompter::instance()->openUrl(QUrl::fromLocalFile(link));
}
