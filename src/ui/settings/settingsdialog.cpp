#include "ui/settings/settingsdialog.h"

#include "ui/settings/generalsettingswidget.h"
#include "ui/settings/printsettingswidget.h"
#include "ui/settings/proxysettingswidget.h"
#include "ui/settings/serverswidget.h"
#include "ui_settingsdialog.h"

#include <QPushButton>

SettingsDialog::SettingsDialog(VellumoSettings *settings, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::SettingsDialogClass)
{
    ui->setupUi(this);
    m_general = new GeneralSettingsWidget(settings, this);
    m_general->setObjectName(QStringLiteral("tabGeneral"));
    m_proxy = new ProxySettingsWidget(settings, this);
    m_proxy->setObjectName(QStringLiteral("tabProxy"));
    m_servers = new ServersWidget(settings, this);
    m_servers->setObjectName(QStringLiteral("tabServers"));
    m_print = new PrintSettingsWidget(settings, this);
    m_print->setObjectName(QStringLiteral("tabPrint"));
    ui->tabWidget->addTab(m_general, QCoreApplication::translate("SettingsDialogClass", "General"));
    ui->tabWidget->addTab(m_proxy, QCoreApplication::translate("SettingsDialogClass", "Proxy"));
    ui->tabWidget->addTab(m_servers, QCoreApplication::translate("SettingsDialogClass", "Servers"));
    ui->tabWidget->addTab(m_print, QCoreApplication::translate("SettingsDialogClass", "Print"));
    // Extended printing is built but not offered: its page leaves the tabs
    // and stays a hidden child, still loaded and written with the others.
    ui->tabWidget->removeTab(ui->tabWidget->indexOf(m_print));
    m_print->hide();
    ui->tabWidget->setCurrentIndex(0);

    connect(ui->buttonBox->button(QDialogButtonBox::Apply), &QAbstractButton::clicked, this,
            &SettingsDialog::applyChanges);
    connect(m_proxy, &ProxySettingsWidget::changed, this, &SettingsDialog::checkChanges);
    connect(m_servers, &ServersWidget::changed, this, &SettingsDialog::checkChanges);
    connect(m_general, &GeneralSettingsWidget::changed, this, &SettingsDialog::checkChanges);
    connect(m_print, &PrintSettingsWidget::changed, this, &SettingsDialog::checkChanges);
    // A page that could not save keeps the dialog open with the edits.
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, [this] {
        if (applyChanges())
            accept();
    });
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    checkChanges();
    setStyleSheet(QStringLiteral("QSpinBox[readOnly=\"true\"], QLineEdit:read-only { color: grey; }"));
}

SettingsDialog::~SettingsDialog() = default;

bool SettingsDialog::isModified() const
{
    return m_proxy->isModified() || m_servers->isModified() || m_general->isModified()
           || m_print->isModified();
}

void SettingsDialog::checkChanges()
{
    ui->buttonBox->button(QDialogButtonBox::Apply)->setEnabled(isModified());
}

bool SettingsDialog::applyChanges()
{
    // Every page writes, whatever another one answered: a page that cannot
    // write has already said so on screen.
    bool saved = m_proxy->submit();
    saved = m_servers->submit() && saved;
    saved = m_general->submit() && saved;
    saved = m_print->submit() && saved;
    checkChanges();
    return saved;
}
