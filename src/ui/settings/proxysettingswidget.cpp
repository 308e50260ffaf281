#include "ui/settings/proxysettingswidget.h"

#include "config/vellumosettings.h"
#include "ui_proxysettingswidget.h"

ProxySettingsWidget::ProxySettingsWidget(VellumoSettings *settings, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ProxySettingsWidgetClass)
    , m_settings(settings)
    , m_writable(settings->isWritable())
{
    ui->setupUi(this);
    ui->typeComboBox->addItem(tr("Direct connection"), int(QNetworkProxy::NoProxy));
    ui->typeComboBox->addItem(tr("Http proxy"), int(QNetworkProxy::HttpProxy));
    ui->typeComboBox->addItem(tr("Socks5 proxy"), int(QNetworkProxy::Socks5Proxy));
    ui->typeComboBox->setCurrentIndex(-1);
    ui->labelPermissionsWarning->setVisible(!m_writable);
    ui->labelPermissionsWarningText->setVisible(!m_writable);
    if (!m_writable) {
        ui->typeComboBox->setEnabled(false);
        ui->authCheckBox->setEnabled(false);
        ui->hostLineEdit->setReadOnly(true);
        ui->portSpinBox->setReadOnly(true);
        ui->loginLineEdit->setReadOnly(true);
        ui->passwordLineEdit->setReadOnly(true);
    }
    connect(ui->typeComboBox, &QComboBox::currentIndexChanged, this, &ProxySettingsWidget::setControlsState);
    connect(ui->typeComboBox, &QComboBox::currentIndexChanged, this, &ProxySettingsWidget::changed);
    connect(ui->hostLineEdit, &QLineEdit::textChanged, this, &ProxySettingsWidget::changed);
    connect(ui->loginLineEdit, &QLineEdit::textChanged, this, &ProxySettingsWidget::changed);
    connect(ui->passwordLineEdit, &QLineEdit::textChanged, this, &ProxySettingsWidget::changed);
    connect(ui->portSpinBox, &QSpinBox::valueChanged, this, &ProxySettingsWidget::changed);
    connect(ui->authCheckBox, &QCheckBox::stateChanged, this, &ProxySettingsWidget::changed);
    revert();
}

ProxySettingsWidget::~ProxySettingsWidget() = default;

QNetworkProxy ProxySettingsWidget::editedProxy() const
{
    // A stored type the list does not offer (a caching proxy set up by a
    // deployment) shows no item; it is kept as it is rather than replaced by
    // the default type, which would read back as no proxy at all.
    const QVariant type = ui->typeComboBox->currentData();
    QNetworkProxy proxy(type.isValid() ? QNetworkProxy::ProxyType(type.toInt()) : m_stored.type());
    proxy.setHostName(ui->hostLineEdit->text());
    // A stored port the box cannot show (0, no port) stands until edited.
    const int port = ui->portSpinBox->value();
    proxy.setPort(port == m_shownPort ? m_stored.port() : quint16(port));
    if (ui->authCheckBox->isChecked()) {
        proxy.setUser(ui->loginLineEdit->text());
        proxy.setPassword(ui->passwordLineEdit->text());
    }
    return proxy;
}

bool ProxySettingsWidget::isModified() const
{
    const QNetworkProxy edited = editedProxy();
    return edited.type() != m_stored.type() || edited.hostName() != m_stored.hostName()
           || edited.port() != m_stored.port() || edited.user() != m_stored.user()
           || edited.password() != m_stored.password();
}

bool ProxySettingsWidget::submit()
{
    if (!isModified())
        return true;
    m_stored = editedProxy();
    m_settings->setProxy(m_stored);
    return true;
}

void ProxySettingsWidget::revert()
{
    m_stored = m_settings->proxy();
    ui->authCheckBox->setChecked(!m_stored.user().isEmpty());
    ui->typeComboBox->setCurrentIndex(ui->typeComboBox->findData(int(m_stored.type())));
    ui->hostLineEdit->setText(m_stored.hostName());
    ui->portSpinBox->setValue(m_stored.port());
    m_shownPort = ui->portSpinBox->value();
    ui->loginLineEdit->setText(m_stored.user());
    ui->passwordLineEdit->setText(m_stored.password());
}

void ProxySettingsWidget::setControlsState(int typeIndex)
{
    if (!m_writable)
        return;
    const bool direct = ui->typeComboBox->itemData(typeIndex).toInt() == QNetworkProxy::NoProxy
                        && typeIndex >= 0;
    ui->hostLineEdit->setEnabled(!direct);
    ui->portSpinBox->setEnabled(!direct);
    ui->authCheckBox->setEnabled(!direct);
    if (direct)
        ui->authCheckBox->setChecked(false);
}
