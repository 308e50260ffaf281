#include "ui/settings/generalsettingswidget.h"

#include "config/translationmodel.h"
#include "config/vellumosettings.h"
#include "ui/passworddialog.h"
#include "ui/prompter.h"
#include "ui_generalsettingswidget.h"

#include <QMessageBox>

GeneralSettingsWidget::GeneralSettingsWidget(VellumoSettings *settings, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::GeneralSettingsWidgetClass)
    , m_settings(settings)
    , m_languages(new TranslationModel(this))
{
    ui->setupUi(this);
    ui->checkBoxProtectSettings->setChecked(m_settings->hasAdminPassword());
    ui->labelRestartRequired->hide();
    ui->comboBoxInterfaceLanguage->setModel(m_languages);
    const bool writable = m_settings->isWritable();
    ui->labelPermissionsWarning->setVisible(!writable);
    ui->labelPermissionsWarningText->setVisible(!writable);
    if (!writable) {
        // The language stays editable: it is kept per user.
        ui->checkBoxProtectSettings->setEnabled(false);
        ui->pushButtonChecngePassword->setEnabled(false);
    }
    m_storedLanguageRow = m_languages->indexOfCode(m_settings->language());
    if (m_storedLanguageRow == -1)
        m_storedLanguageRow = m_languages->indexOfCode(QString());
    connect(ui->comboBoxInterfaceLanguage, &QComboBox::currentIndexChanged, this,
            &GeneralSettingsWidget::changed);
    connect(ui->checkBoxProtectSettings, &QAbstractButton::clicked, this,
            &GeneralSettingsWidget::changePasswordOnEnabling);
    connect(ui->pushButtonChecngePassword, &QAbstractButton::clicked, this,
            &GeneralSettingsWidget::changePassword);
    ui->comboBoxInterfaceLanguage->setCurrentIndex(m_storedLanguageRow);
}

GeneralSettingsWidget::~GeneralSettingsWidget() = default;

bool GeneralSettingsWidget::isModified() const
{
    return ui->comboBoxInterfaceLanguage->currentIndex() != m_storedLanguageRow;
}

bool GeneralSettingsWidget::submit()
{
    m_storedLanguageRow = ui->comboBoxInterfaceLanguage->currentIndex();
    m_settings->setLanguage(m_languages->index(m_storedLanguageRow, 1).data().toString());
    ui->labelRestartRequired->show();
    return true;
}

void GeneralSettingsWidget::revert()
{
    ui->comboBoxInterfaceLanguage->setCurrentIndex(m_storedLanguageRow);
}

bool GeneralSettingsWidget::changePassword()
{
    PasswordDialog dialog(this);
    if (Prompter::instance()->exec(dialog) != QDialog::Accepted)
        return false;
    m_settings->setAdminPassword(dialog.password());
    return true;
}

void GeneralSettingsWidget::changePasswordOnEnabling(bool enabled)
{
    if (enabled) {
        if (!changePassword())
            ui->checkBoxProtectSettings->setChecked(false);
        return;
    }
    QMessageBox box(QMessageBox::Warning, tr("Disable password protection"),
                    QStringLiteral("%1<br>%2")
                        .arg(tr("Do you really want to disable password?"), tr("This action cannot be undone.")),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.layout()->setSizeConstraint(QLayout::SetFixedSize);
    if (Prompter::instance()->exec(box) == QMessageBox::Yes)
        m_settings->setAdminPassword(QString());
    else
        ui->checkBoxProtectSettings->setChecked(true);
}
