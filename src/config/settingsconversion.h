#pragma once
// Moves the single server, proxy, event-log switch and window layout that
// older versions kept outside the current settings group into that group.

class VellumoSettings;

class SettingsConversion
{
public:
    explicit SettingsConversion(VellumoSettings *settings);

    // Does nothing once the current layout exists.
    void run();

private:
    void convertServer();
    void convertProxy();
    void convertEventLog();
    void convertMainWindow();
    void removeOldGroups();

    VellumoSettings *m_settings;
};
