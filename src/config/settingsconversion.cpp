#include "config/settingsconversion.h"

#include "config/vellumosettings.h"

#include <QNetworkProxy>
#include <QSettings>

namespace {

// Old proxy type numbers.
constexpr int OldHttpProxy = 1;
constexpr int OldSocks5Proxy = 2;
// Old login policy meaning "ask the reader".
constexpr int AskForCredentials = 1;
// Reading room of servers configured before rooms were named.
const QString DefaultRoom = QStringLiteral("4");

} // namespace

SettingsConversion::SettingsConversion(VellumoSettings *settings)
    : m_settings(settings)
{
}

void SettingsConversion::run()
{
    const auto machine = VellumoSettings::machineStore();
    if (machine->childGroups().contains(VellumoSettings::layoutGroup()))
        return;
    // A reader without the right to write machine-wide would lose the old
    // values: the new ones could not be stored but the old ones would be
    // removed from the per-user store. Leave everything for a run that can.
    if (!m_settings->isWritable())
        return;

    convertServer();
    convertProxy();
    convertEventLog();
    convertMainWindow();
    removeOldGroups();
}

void SettingsConversion::convertServer()
{
    const auto machine = VellumoSettings::machineStore();
    const auto user = VellumoSettings::userStore();
    if (!machine->childGroups().contains(QStringLiteral("connection"))
        && !user->childGroups().contains(QStringLiteral("auth")))
        return;

    ServerConfiguration server;
    server.setTitle(QStringLiteral("Default"));
    const QString host = machine->value(QStringLiteral("connection/host")).toString();
    server.setFqdn(host);
    server.setTimeout(machine->value(QStringLiteral("connection/timeout"), 15).toInt() * 1000);
    server.setUseHostPort(false);
    server.address().setHost(host);
    server.address().setPort(machine->value(QStringLiteral("connection/port"), -1).toInt());
    server.setUseUserInfo(user->value(QStringLiteral("auth/policy"), AskForCredentials).toInt()
                          != AskForCredentials);
    const QStringList login =
        user->value(QStringLiteral("auth/username")).toString().split(QLatin1Char('@'));
    server.setRoom(login.size() > 1 ? login.at(1) : QString());
    server.address().setUserName(login.at(0));
    server.address().setPassword(user->value(QStringLiteral("auth/password")).toString());
    if (server.room().isEmpty())
        server.setRoom(DefaultRoom);
    m_settings->setServers({server});
}

void SettingsConversion::convertProxy()
{
    const auto machine = VellumoSettings::machineStore();
    if (!machine->childGroups().contains(QStringLiteral("Proxy")))
        return;
    machine->beginGroup(QStringLiteral("Proxy"));
    QNetworkProxy proxy;
    switch (machine->value(QStringLiteral("type"), 0).toInt()) {
    case OldHttpProxy:
        proxy.setType(QNetworkProxy::HttpProxy);
        break;
    case OldSocks5Proxy:
        proxy.setType(QNetworkProxy::Socks5Proxy);
        break;
    default:
        proxy.setType(QNetworkProxy::NoProxy);
        break;
    }
    proxy.setHostName(machine->value(QStringLiteral("host")).toString());
    proxy.setPort(quint16(machine->value(QStringLiteral("port"), 1080).toUInt()));
    if (machine->value(QStringLiteral("authentication"), false).toBool()) {
        proxy.setUser(machine->value(QStringLiteral("username")).toString());
        proxy.setPassword(machine->value(QStringLiteral("password")).toString());
    }
    m_settings->setProxy(proxy);
}

void SettingsConversion::convertEventLog()
{
    const auto machine = VellumoSettings::machineStore();
    if (machine->contains(QStringLiteral("Log/Enabled")))
        m_settings->setEventLogEnabled(machine->value(QStringLiteral("Log/Enabled")).toBool());
}

void SettingsConversion::convertMainWindow()
{
    const auto user = VellumoSettings::userStore();
    if (!user->childGroups().contains(QStringLiteral("Main window")))
        return;
    user->beginGroup(QStringLiteral("Main window"));
    const QVariant geometry = user->value(QStringLiteral("geometry"));
    const QVariant state = user->value(QStringLiteral("state"));
    const QVariant toolbar = user->value(QStringLiteral("expanders/top/expanded"));
    const QVariant panels = user->value(QStringLiteral("expanders/left/expanded"));
    const int current = user->value(QStringLiteral("expanders/left/current"), 0).toInt();
    user->endGroup();

    const auto window = VellumoSettings::windowStore();
    window->setValue(QStringLiteral("geometry"), geometry.toByteArray());
    window->setValue(QStringLiteral("state"), state.toByteArray());
    window->setValue(QStringLiteral("Toolbar/Visible"), toolbar.toBool());
    window->setValue(QStringLiteral("Panels/Visible"), panels.toBool());
    window->setValue(QStringLiteral("Panels/Current"), current);
}

void SettingsConversion::removeOldGroups()
{
    const auto machine = VellumoSettings::machineStore();
    for (const char *group : {"connection", "auth", "Proxy", "main window", "Log"})
        machine->remove(QLatin1String(group));
    // Group names are case-sensitive here, unlike in the registry the old
    // versions wrote to, so the window group is named both ways.
    const auto user = VellumoSettings::userStore();
    for (const char *group : {"auth", "main window", "Main window"})
        user->remove(QLatin1String(group));
}
