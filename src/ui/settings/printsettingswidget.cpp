#include "ui/settings/printsettingswidget.h"

#include "config/vellumosettings.h"
#include "ui_printsettingswidget.h"

PrintSettingsWidget::PrintSettingsWidget(VellumoSettings *settings, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::PrintSettingsWidgetClass)
    , m_settings(settings)
{
    ui->setupUi(this);
    ui->comboBoxPrintExType->addItem(tr("Xerox Free Flow"));
    ui->comboBoxPrintExType->addItem(tr("Hot Folder"));
    connect(ui->pageFreeFlow, &FreeFlowProfilesWidget::changed, this, &PrintSettingsWidget::changed);
    connect(ui->pageHotFolders, &FoldersWidget::changed, this, &PrintSettingsWidget::changed);
    connect(ui->checkBoxExtended, &QCheckBox::stateChanged, this, &PrintSettingsWidget::changed);
    connect(ui->comboBoxPrintExType, &QComboBox::currentIndexChanged, this, &PrintSettingsWidget::changed);
    const bool writable = m_settings->isWritable();
    ui->checkBoxExtended->setEnabled(writable);
    ui->labelPermissionsWarning->setVisible(!writable);
    ui->labelPermissionsWarningText->setVisible(!writable);
    revert();
    // The form's wiring only follows changes of the switch; the state it
    // comes up in has to be set here.
    ui->comboBoxPrintExType->setEnabled(writable && ui->checkBoxExtended->isChecked());
    ui->stackedWidgetPrintEx->setEnabled(writable && ui->checkBoxExtended->isChecked());
}

PrintSettingsWidget::~PrintSettingsWidget() = default;

bool PrintSettingsWidget::isModified() const
{
    return ui->checkBoxExtended->isChecked() != m_extended
           || ui->comboBoxPrintExType->currentIndex() != m_shownType
           || ui->pageFreeFlow->profiles() != m_profiles || ui->pageHotFolders->folders() != m_folders;
}

bool PrintSettingsWidget::submit()
{
    // Each value is written only when it was changed; a stored print type
    // the list does not offer stays as it is until another one is chosen.
    if (ui->checkBoxExtended->isChecked() != m_extended) {
        m_extended = ui->checkBoxExtended->isChecked();
        m_settings->setPrintExtended(m_extended);
    }
    if (ui->comboBoxPrintExType->currentIndex() != m_shownType) {
        m_shownType = ui->comboBoxPrintExType->currentIndex();
        m_type = m_shownType;
        m_settings->setPrintType(m_type);
    }
    if (ui->pageFreeFlow->profiles() != m_profiles) {
        m_profiles = ui->pageFreeFlow->profiles();
        m_settings->setFreeFlowProfiles(m_profiles);
    }
    if (ui->pageHotFolders->folders() != m_folders) {
        m_folders = ui->pageHotFolders->folders();
        m_settings->setHotFolders(m_folders);
    }
    return true;
}

void PrintSettingsWidget::revert()
{
    m_extended = m_settings->printExtended();
    m_type = m_settings->printType();
    m_profiles = m_settings->freeFlowProfiles();
    m_folders = m_settings->hotFolders();
    ui->checkBoxExtended->setChecked(m_extended);
    ui->comboBoxPrintExType->setCurrentIndex(m_type);
    m_shownType = ui->comboBoxPrintExType->currentIndex();
    ui->pageFreeFlow->setProfiles(m_profiles);
    ui->pageHotFolders->setFolders(m_folders);
}
