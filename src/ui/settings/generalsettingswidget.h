#pragma once
// Settings page for the administrator password that guards the settings, the
// interface language and the event-log and debug-output switches.

#include <QWidget>
#include <memory>

class TranslationModel;
class VellumoSettings;
namespace Ui { class GeneralSettingsWidgetClass; }

class GeneralSettingsWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool isModified READ isModified)
public:
    explicit GeneralSettingsWidget(VellumoSettings *settings, QWidget *parent = nullptr);
    ~GeneralSettingsWidget() override;

    // The language and the two log switches count; password changes do not,
    // they are stored at once.
    bool isModified() const;

public Q_SLOTS:
    bool submit();
    void revert();
    // Asks for a new password and stores its digest when the dialog is accepted.
    bool changePassword();
    void changePasswordOnEnabling(bool enabled);

Q_SIGNALS:
    void changed();

private:
    std::unique_ptr<Ui::GeneralSettingsWidgetClass> ui;
    VellumoSettings *m_settings;
    TranslationModel *m_languages;
    int m_storedLanguageRow = 0;
    bool m_storedEventLog = false;
    bool m_storedDebugOutput = false;
};
