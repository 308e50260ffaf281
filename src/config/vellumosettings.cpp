#include "config/vellumosettings.h"

#include "config/secretstore.h"
#include "config/settingsconversion.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace {

const QString ServersArray = QStringLiteral("Servers");

QString passwordDigest(const QString &password)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Whether a file can be created or written at path. QSettings only asks
// whether it knows the format, so a file in a folder that does not exist or
// cannot be written still counts as writable there.
bool canWriteFile(const QString &path)
{
    const QFileInfo file(path);
    if (file.exists())
        return file.isFile() && file.isWritable();
    QString folder = file.absolutePath();
    while (!QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            return false;
        folder = parent;
    }
    const QFileInfo existing(folder);
    return existing.isDir() && existing.isWritable() && existing.isExecutable();
}

// The array size the store itself holds, ignoring any fallback.
int ownArraySize(QSettings &store, const QString &array)
{
    const bool fallbacks = store.fallbacksEnabled();
    store.setFallbacksEnabled(false);
    const int size = store.value(array + QLatin1String("/size"), 0).toInt();
    store.setFallbacksEnabled(fallbacks);
    return size;
}

} // namespace

VellumoSettings::VellumoSettings(QObject *parent)
    : QObject(parent)
{
}

VellumoSettings::~VellumoSettings() = default;

QString VellumoSettings::organizationName() { return QStringLiteral("Korvane"); }
QString VellumoSettings::applicationName() { return QStringLiteral("Vellumo"); }
QString VellumoSettings::layoutGroup() { return QStringLiteral("1.80"); }

std::unique_ptr<QSettings> VellumoSettings::machineStore()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::SystemScope,
                                       organizationName(), applicationName());
}

std::unique_ptr<QSettings> VellumoSettings::userStore()
{
    // The per-user store falls back to the machine-wide one on reading.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       organizationName(), applicationName());
}

std::unique_ptr<QSettings> VellumoSettings::windowStore()
{
    auto store = userStore();
    store->beginGroup(layoutGroup());
    store->beginGroup(QStringLiteral("Main window"));
    return store;
}

std::unique_ptr<QSettings> VellumoSettings::machine() const
{
    auto store = machineStore();
    store->beginGroup(layoutGroup());
    return store;
}

std::unique_ptr<QSettings> VellumoSettings::user() const
{
    auto store = userStore();
    store->beginGroup(layoutGroup());
    return store;
}

void VellumoSettings::setSystemScope(bool systemScope) { m_systemScope = systemScope; }
bool VellumoSettings::systemScope() const { return m_systemScope; }

bool VellumoSettings::isWritable() const
{
    const auto store = machineStore();
    return store->isWritable() && canWriteFile(store->fileName());
}

bool VellumoSettings::hasAdminPassword() const
{
    return !machine()->value(QStringLiteral("AdminPassword")).toString().isEmpty();
}

bool VellumoSettings::checkAdminPassword(const QString &password) const
{
    const QString stored = machine()->value(QStringLiteral("AdminPassword")).toString();
    if (password.isEmpty() && stored.isEmpty())
        return true;
    return passwordDigest(password) == stored;
}

void VellumoSettings::setAdminPassword(const QString &password)
{
    if (password.isEmpty())
        machine()->remove(QStringLiteral("AdminPassword"));
    else
        machine()->setValue(QStringLiteral("AdminPassword"), passwordDigest(password));
}

bool VellumoSettings::eventLogEnabled() const
{
    return machine()->value(QStringLiteral("Log/Enabled"), false).toBool();
}

void VellumoSettings::setEventLogEnabled(bool enabled)
{
    machine()->setValue(QStringLiteral("Log/Enabled"), enabled);
}

bool VellumoSettings::debugOutput() const
{
    return machine()->value(QStringLiteral("Log/DebugOutput"), false).toBool();
}

void VellumoSettings::setDebugOutput(bool enabled)
{
    machine()->setValue(QStringLiteral("Log/DebugOutput"), enabled);
}

bool VellumoSettings::printExtended() const
{
    // Extended printing is built but not offered.
    return false;
}

void VellumoSettings::setPrintExtended(bool extended)
{
    machine()->setValue(QStringLiteral("Print/Extended"), extended);
}

int VellumoSettings::printType() const
{
    return machine()->value(QStringLiteral("Print/Type"), 0).toInt();
}

void VellumoSettings::setPrintType(int type)
{
    machine()->setValue(QStringLiteral("Print/Type"), type);
}

QStringList VellumoSettings::hotFolders() const
{
    return machine()->value(QStringLiteral("Print/Hot Folders/Default")).toStringList();
}

void VellumoSettings::setHotFolders(const QStringList &folders)
{
    machine()->setValue(QStringLiteral("Print/Hot Folders/Default"), folders);
}

QList<FreeFlowProfile> VellumoSettings::freeFlowProfiles() const
{
    auto store = machine();
    store->beginGroup(QStringLiteral("Print/Free Flow"));
    QList<FreeFlowProfile> profiles;
    const int size = store->beginReadArray(QStringLiteral("Profiles"));
    for (int i = 0; i < size; ++i) {
        store->setArrayIndex(i);
        profiles.append({store->value(QStringLiteral("Name")).toString(),
                         store->value(QStringLiteral("Path")).toString(),
                         store->value(QStringLiteral("Server Path")).toString()});
    }
    store->endArray();
    return profiles;
}

void VellumoSettings::setFreeFlowProfiles(const QList<FreeFlowProfile> &profiles)
{
    auto store = machine();
    store->beginGroup(QStringLiteral("Print/Free Flow"));
    store->beginWriteArray(QStringLiteral("Profiles"), int(profiles.size()));
    for (int i = 0; i < profiles.size(); ++i) {
        store->setArrayIndex(i);
        store->setValue(QStringLiteral("Name"), profiles.at(i).name);
        store->setValue(QStringLiteral("Path"), profiles.at(i).path);
        store->setValue(QStringLiteral("Server Path"), profiles.at(i).serverPath);
    }
    store->endArray();
}

// A job of more sheets than this asks the reader first (machine-wide: the
// reading room pays for the paper).
int VellumoSettings::printConfirmAbove() const
{
    constexpr int defaultSheets = 50;
    bool ok = false;
    const int sheets = machine()->value(QStringLiteral("Print/ConfirmAbove"), defaultSheets).toInt(&ok);
    return ok && sheets >= 0 ? sheets : defaultSheets;
}

void VellumoSettings::setPrintConfirmAbove(int sheets)
{
    machine()->setValue(QStringLiteral("Print/ConfirmAbove"), std::max(0, sheets));
}

QNetworkProxy VellumoSettings::proxy() const
{
    auto store = machine();
    store->beginGroup(QStringLiteral("Proxy"));
    int type = store->value(QStringLiteral("type"), int(QNetworkProxy::NoProxy)).toInt();
    // "Default" would mean the application proxy, which is this very setting.
    if (type == QNetworkProxy::DefaultProxy)
        type = QNetworkProxy::NoProxy;
    return QNetworkProxy(QNetworkProxy::ProxyType(type),
                         store->value(QStringLiteral("host")).toString(),
                         quint16(store->value(QStringLiteral("port"), 0).toUInt()),
                         store->value(QStringLiteral("user")).toString(),
                         store->value(QStringLiteral("password")).toString());
}

void VellumoSettings::setProxy(const QNetworkProxy &proxy)
{
    {
        auto store = machine();
        store->beginGroup(QStringLiteral("Proxy"));
        store->setValue(QStringLiteral("type"), int(proxy.type()));
        store->setValue(QStringLiteral("host"), proxy.hostName());
        store->setValue(QStringLiteral("port"), int(proxy.port()));
        store->setValue(QStringLiteral("user"), proxy.user());
        store->setValue(QStringLiteral("password"), proxy.password());
    }
    QNetworkProxy::setApplicationProxy(proxy);
}

QString VellumoSettings::language() const
{
    return user()->value(QStringLiteral("Language/locale")).toString();
}

void VellumoSettings::setLanguage(const QString &language)
{
    auto store = m_systemScope ? machine() : user();
    store->setValue(QStringLiteral("Language/locale"), language);
}

QList<ServerConfiguration> VellumoSettings::servers() const
{
    auto machineSettings = machine();
    auto userSettings = user();
    // The machine-wide list decides how many servers there are.
    const int size = machineSettings->beginReadArray(ServersArray);
    userSettings->beginReadArray(ServersArray);
    QList<ServerConfiguration> result;
    for (int i = 0; i < size; ++i) {
        machineSettings->setArrayIndex(i);
        userSettings->setArrayIndex(i);
        ServerConfiguration configuration;
        configuration.load(*machineSettings, *userSettings);
        result.append(configuration);
    }
    userSettings->endArray();
    machineSettings->endArray();
    return result;
}

void VellumoSettings::setServers(const QList<ServerConfiguration> &servers)
{
    writeServers(servers, nullptr);
}

bool VellumoSettings::updateServers(const QList<ServerConfiguration> &servers,
                                    const QList<ServerConfiguration> &previous)
{
    return writeServers(servers, &previous);
}

bool VellumoSettings::confirmCredentials(const ServerConfiguration &server, const QString &login,
                                         const QString &password)
{
    const QList<ServerConfiguration> stored = servers();
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (stored.at(i).identity() != server.identity() || stored.at(i).unconfirmedLogin().isEmpty())
            continue;
        QList<ServerConfiguration> confirmed = stored;
        ServerConfiguration &typed = confirmed[i];
        typed.setUseUserInfo(true);
        typed.address().setUserName(login);
        typed.address().setPassword(password);
        return updateServers(confirmed, stored);
    }
    return false;
}

bool VellumoSettings::writeServers(const QList<ServerConfiguration> &servers,
                                   const QList<ServerConfiguration> *previous)
{
    auto machineSettings = machine();
    auto userSettings = m_systemScope ? nullptr : user();
    QSettings &userSide = userSettings ? *userSettings : *machineSettings;
    const auto position = [](qsizetype i) { return QStringLiteral("%1/%2").arg(ServersArray).arg(i + 1); };

    // A password left in the secret store is filed under its server's
    // position; a server that moves takes it along. The reads go first, so
    // that the secret store answers them before it forgets any old position.
    if (userSettings) {
        for (int i = 0; i < servers.size(); ++i) {
            const ServerConfiguration &server = servers.at(i);
            const QString key = SecretStore::serverKey(QStringLiteral("%1/%2").arg(layoutGroup(), position(i)),
                                                       server.address().userName(), server.fqdn());
            if (!server.address().password().isEmpty() || server.passwordKey().isEmpty()
                || server.passwordKey() == key)
                continue;
            SecretStore::read(server.passwordKey(), nullptr, [key](bool found, const QString &secret) {
                if (found)
                    SecretStore::write(key, secret);
            });
        }
    }

    // Servers taken off the list would otherwise leave their credentials
    // behind, in the settings and in the secret store.
    const int stale = std::max(ownArraySize(*machineSettings, ServersArray),
                               ownArraySize(userSide, ServersArray));
    const int count = int(servers.size());
    for (int i = count; i < stale; ++i) {
        machineSettings->beginGroup(position(i));
        if (userSettings) {
            userSettings->beginGroup(position(i));
            if (userSettings->value(QStringLiteral("PasswordStored"), false).toBool())
                SecretStore::remove(SecretStore::serverKey(
                    userSettings->group(), userSettings->value(QStringLiteral("UserName")).toString(),
                    machineSettings->value(QStringLiteral("Fqdn")).toString()));
            userSettings->remove(QString());
            userSettings->endGroup();
        }
        machineSettings->remove(QString());
        machineSettings->endGroup();
    }

    // Position by position, never the array as a whole: the settings store
    // merges key by key, so only the keys written here replace another
    // viewer's.
    for (int i = 0; i < count; ++i) {
        machineSettings->beginGroup(position(i));
        if (userSettings)
            userSettings->beginGroup(position(i));
        const ServerConfiguration *before = previous && i < previous->size() ? &previous->at(i) : nullptr;
        servers.at(i).save(*machineSettings, userSide, before);
        if (userSettings)
            userSettings->endGroup();
        machineSettings->endGroup();
    }
    const QString sizeKey = ServersArray + QLatin1String("/size");
    if (!previous || previous->size() != count || ownArraySize(*machineSettings, ServersArray) != count) {
        machineSettings->setValue(sizeKey, count);
        if (userSettings)
            userSettings->setValue(sizeKey, count);
    }

    machineSettings->sync();
    if (userSettings)
        userSettings->sync();
    // The machine-wide part of a reader's save is lost by design where the
    // reader may not write it (the page says so beforehand).
    return !userSettings ? machineSettings->status() == QSettings::NoError
                         : userSettings->status() == QSettings::NoError;
}

int VellumoSettings::maxChannelCount() const
{
    return machine()->value(QStringLiteral("maxChannelCount"), 2).toInt();
}

// In megabytes. The largest answer a server gives honestly is one page's
// PDF; anything larger is taken for an attack on the viewer's memory.
qint64 VellumoSettings::maxAnswerSize() const
{
    constexpr qint64 defaultMegabytes = 64;
    bool ok = false;
    const qint64 megabytes =
        machine()->value(QStringLiteral("Network/MaxAnswerSize"), defaultMegabytes).toLongLong(&ok);
    return (ok && megabytes > 0 ? megabytes : defaultMegabytes) * 1024 * 1024;
}

// In megabytes. A scanned page is typically 0.3 to 2 MB, so the default
// keeps a few hundred pages around the reader; with the thumbnails and the
// allocator's slack, reading a 1,000-page scan through stays within 256 MB.
qint64 VellumoSettings::pageCacheSize() const
{
    constexpr qint64 defaultMegabytes = 160;
    bool ok = false;
    const qint64 megabytes =
        machine()->value(QStringLiteral("Viewer/PageCacheSize"), defaultMegabytes).toLongLong(&ok);
    return (ok && megabytes > 0 ? megabytes : defaultMegabytes) * 1024 * 1024;
}

void VellumoSettings::setPageCacheSize(qint64 bytes)
{
    machine()->setValue(QStringLiteral("Viewer/PageCacheSize"), std::max<qint64>(1, bytes / (1024 * 1024)));
}

// In megabytes. A thumbnail of an A4 page is about 35 KB, so the default
// keeps some 450 of them, many screens of the strip, whatever the length of
// the document; thumbnails beyond it are drawn again when they scroll back
// into view.
qint64 VellumoSettings::thumbnailCacheSize() const
{
    constexpr qint64 defaultMegabytes = 16;
    bool ok = false;
    const qint64 megabytes =
        machine()->value(QStringLiteral("Viewer/ThumbnailCacheSize"), defaultMegabytes).toLongLong(&ok);
    return (ok && megabytes > 0 ? megabytes : defaultMegabytes) * 1024 * 1024;
}

void VellumoSettings::setThumbnailCacheSize(qint64 bytes)
{
    machine()->setValue(QStringLiteral("Viewer/ThumbnailCacheSize"), std::max<qint64>(1, bytes / (1024 * 1024)));
}

// A page of a reading-room scan draws in well under a second even on a
// slow PC; one that takes longer is broken or made to hold the viewer.
int VellumoSettings::renderBudget() const
{
    constexpr int defaultMs = 3000;
    bool ok = false;
    const int ms = machine()->value(QStringLiteral("Viewer/RenderBudget"), defaultMs).toInt(&ok);
    return ok && ms > 0 ? ms : defaultMs;
}

void VellumoSettings::convert()
{
    SettingsConversion(this).run();
}
