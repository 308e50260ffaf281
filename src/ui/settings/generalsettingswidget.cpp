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
    ui->labelDebugRestartRequired->hide();
    ui->labelEventLogRestartRequired->hide();
    m_storedEventLog = m_settings->eventLogEnabled();
    m_storedDebugOutput = m_settings->debugOutput();
    ui->comboBoxInterfaceLanguage->setModel(m_languages);
    const bool writable = m_settings->isWritable();
    ui->labelPermissionsWarning->setVisible(!writable);
    ui->labelPermissionsWarningText->setVisible(!writable);
    if (!writable) {
        // The language stays editable: it is kept per user.
        ui->checkBoxProtectSettings->setEnabled(false);
        ui->pushButtonChecngePassword->setEnabled(false);
        ui->checkBoxEventLog->setEnabled(false);
        ui->checkBoxDebugOutput->setEnabled(false);
    }
    m_storedLanguageRow = m_languages->indexOfCode(m_settings->language());
    if (m_storedLanguageRow == -1)
        m_storedLanguageRow = m_languages->indexOfCode(QString());
    connect(ui->comboBoxInterfaceLanguage, &QComboBox::currentIndexChanged, this,
            &GeneralSettingsWidget::changed);
    connect(ui->checkBoxEventLog, &QAbstractButton::toggled, this, &GeneralSettingsWidget::changed);
    connect(ui->checkBoxDebugOutput, &QAbstractButton::toggled, this, &GeneralSettingsWidget::changed);
    connect(ui->checkBoxProtectSettings, &QAbstractButton::clicked, this,
            &GeneralSettingsWidget::changePasswordOnEnabling);
    connect(ui->pushButtonChecngePassword, &QAbstractButton::clicked, this,
            &GeneralSettingsWidget::changePassword);
    revert();
}

GeneralSettingsWidget::~GeneralSettingsWidget() = default;

bool GeneralSettingsWidget::isModified() const
{
    return ui->comboBoxInterfaceLanguage->currentIndex() != m_storedLanguageRow
           || ui->checkBoxEventLog->isChecked() != m_storedEventLog
           || ui->checkBoxDebugOutput->isChecked() != m_storedDebugOutput;
}

bool GeneralSettingsWidget::submit()
{
    // Only what was changed is written: an unchanged value may be one the
    // reader inherits from the machine-wide settings.
    const int languageRow = ui->comboBoxInterfaceLanguage->currentIndex();
    if (languageRow != m_storedLanguageRow) {
        m_storedLanguageRow = languageRow;
        m_settings->setLanguage(m_languages->index(m_storedLanguageRow, 1).data().toString());
    }
    ui->labelRestartRequired->show();

    // The event log and the debug listener are set up only at start-up.
    const bool eventLog = ui->checkBoxEventLog->isChecked();
    if (eventLog != m_storedEventLog) {
        ui->labelEventLogRestartRequired->show();
        m_storedEventLog = eventLog;
        m_settings->setEventLogEnabled(m_storedEventLog);
    }
    const bool debugOutput = ui->checkBoxDebugOutput->isChecked();
    if (debugOutput != m_storedDebugOutput) {
        ui->labelDebugRestartRequired->show();
        m_storedDebugOutput = debugOutput;
        m_settings->setDebugOutput(m_storedDebugOutput);
    }
    return true;
}

void GeneralSettingsWidget::revert()
{
    ui->comboBoxInterfaceLanguage->setCurrentIndex(m_storedLanguageRow);
    ui->checkBoxEventLog->setChecked(m_storedEventLog);
    ui->checkBoxDebugOutput->setChecked(m_storedDebugOutput);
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
