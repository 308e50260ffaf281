#pragma once
// Settings page for the application-wide network proxy through which the
// program reaches its servers.

#include <QNetworkProxy>
#include <QWidget>
#include <memory>

class VellumoSettings;
namespace Ui { class ProxySettingsWidgetClass; }

class ProxySettingsWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool isModified READ isModified)
public:
    explicit ProxySettingsWidget(VellumoSettings *settings, QWidget *parent = nullptr);
    ~ProxySettingsWidget() override;

    bool isModified() const;

public Q_SLOTS:
    bool submit();
    void revert();
    void setControlsState(int typeIndex);

Q_SIGNALS:
    void changed();

private:
    QNetworkProxy editedProxy() const;

    std::unique_ptr<Ui::ProxySettingsWidgetClass> ui;
    VellumoSettings *m_settings;
    bool m_writable;
    QNetworkProxy m_stored;
    int m_shownPort = -1;
};
