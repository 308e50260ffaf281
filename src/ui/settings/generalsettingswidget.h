#pragma once
// Settings page for the administrator password that guards the settings and
// for the interface language.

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

    // Only the language counts: password changes are stored at once.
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
};
