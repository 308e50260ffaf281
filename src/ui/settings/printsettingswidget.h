#pragma once
// Settings page for extended printing: whether it is allowed, which target
// (FreeFlow or plain hot folders), and the editors of both targets.

#include "config/freeflowprofile.h"

#include "config/vellumosettings.h"

#include <QList>
#include <QStringList>
#include <QWidget>
#include <memory>

class VellumoSettings;
namespace Ui { class PrintSettingsWidgetClass; }

class PrintSettingsWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool isModified READ isModified)
public:
    enum PrintType { FreeFlow = VellumoSettings::FreeFlowPrint, HotFolder = VellumoSettings::HotFolderPrint };

    explicit PrintSettingsWidget(VellumoSettings *settings, QWidget *parent = nullptr);
    ~PrintSettingsWidget() override;

    bool isModified() const;

public Q_SLOTS:
    bool submit();
    void revert();

Q_SIGNALS:
    void changed();

private:
    std::unique_ptr<Ui::PrintSettingsWidgetClass> ui;
    VellumoSettings *m_settings;
    bool m_extended = false;
    // The row the type list shows for m_type (-1 for a type it does not offer).
    int m_shownType = -1;
    int m_type = FreeFlow;
    QList<FreeFlowProfile> m_profiles;
    QStringList m_folders;
};
