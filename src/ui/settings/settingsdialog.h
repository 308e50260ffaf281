#pragma once
// Gathers the settings pages in one tabbed dialog whose Apply button is
// enabled exactly while some page differs from the settings store.

#include <QDialog>
#include <memory>

class GeneralSettingsWidget;
class PrintSettingsWidget;
class ProxySettingsWidget;
class ServersWidget;
class VellumoSettings;
namespace Ui { class SettingsDialogClass; }

class SettingsDialog : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(bool isModified READ isModified)
public:
    // The pages read and write settings; the dialog itself holds none.
    explicit SettingsDialog(VellumoSettings *settings, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    bool isModified() const;

private Q_SLOTS:
    void checkChanges();
    // False when a page could not save; its edits stay on screen.
    bool applyChanges();

private:
    std::unique_ptr<Ui::SettingsDialogClass> ui;
    GeneralSettingsWidget *m_general;
    ProxySettingsWidget *m_proxy;
    ServersWidget *m_servers;
    PrintSettingsWidget *m_print;
};
