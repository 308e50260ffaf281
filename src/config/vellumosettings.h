#pragma once
// Reads and writes the program's persistent configuration in the machine-wide
// and per-user settings stores, without caching anything.

#include "config/freeflowprofile.h"
#include "config/serverconfiguration.h"

#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QStringList>

#include <memory>

class QSettings;

class VellumoSettings : public QObject
{
    Q_OBJECT
public:
    explicit VellumoSettings(QObject *parent = nullptr);
    ~VellumoSettings() override;

    static QString organizationName();
    static QString applicationName();
    // The group holding the current settings layout.
    static QString layoutGroup();

    // Opens one of the two stores at its top level.
    static std::unique_ptr<QSettings> machineStore();
    static std::unique_ptr<QSettings> userStore();
    // The per-user store at the group of the main window's own keys
    // (geometry, tool bar, side panels).
    static std::unique_ptr<QSettings> windowStore();

    // Install mode: per-user values are written machine-wide.
    void setSystemScope(bool systemScope);
    bool systemScope() const;
    bool isWritable() const;

    bool hasAdminPassword() const;
    bool checkAdminPassword(const QString &password) const;
    void setAdminPassword(const QString &password);

    bool eventLogEnabled() const;
    void setEventLogEnabled(bool enabled);
    // Read once at start-up: a change takes effect after a restart.
    bool debugOutput() const;
    void setDebugOutput(bool enabled);

    bool printExtended() const;
    void setPrintExtended(bool extended);
    // The extended print target (Print/Type); other values may be stored
    // and are kept, but print nothing.
    enum PrintType { FreeFlowPrint = 0, HotFolderPrint = 1 };
    int printType() const;
    void setPrintType(int type);
    QStringList hotFolders() const;
    void setHotFolders(const QStringList &folders);
    QList<FreeFlowProfile> freeFlowProfiles() const;
    void setFreeFlowProfiles(const QList<FreeFlowProfile> &profiles);
    // Sheets a print job may have before the reader is asked (machine-wide).
    int printConfirmAbove() const;
    void setPrintConfirmAbove(int sheets);

    QNetworkProxy proxy() const;
    // Also makes the proxy the application-wide one at once.
    void setProxy(const QNetworkProxy &proxy);

    QString language() const;
    void setLanguage(const QString &language);

    QList<ServerConfiguration> servers() const;
    // Replaces the whole list (the import, the conversion of old settings).
    void setServers(const QList<ServerConfiguration> &servers);
    // Writes only what differs from previous, the list as it was loaded:
    // another viewer's save of other keys in the meantime stays. False when
    // a store could not be written (nothing is lost from the caller's list).
    bool updateServers(const QList<ServerConfiguration> &servers, const QList<ServerConfiguration> &previous);
    // Stores what the reader typed at a login for the server at the position
    // whose credentials were not marked as that server's; false when no such
    // server is listed any more.
    bool confirmCredentials(const ServerConfiguration &server, const QString &login, const QString &password);

    int maxChannelCount() const;
    // Bytes a single server answer may take at most (machine-wide,
    // Network/MaxAnswerSize in megabytes, default 64).
    qint64 maxAnswerSize() const;

    // Bytes of page PDFs an open document keeps at most (machine-wide).
    qint64 pageCacheSize() const;
    void setPageCacheSize(qint64 bytes);
    // Bytes of page thumbnails an open document keeps at most (machine-wide).
    qint64 thumbnailCacheSize() const;
    void setThumbnailCacheSize(qint64 bytes);
    // Milliseconds a page may take to draw before the reader is told so and
    // the render goes on at low priority (machine-wide).
    int renderBudget() const;

public slots:
    // Moves settings written by older versions into the current layout.
    void convert();

private:
    bool writeServers(const QList<ServerConfiguration> &servers, const QList<ServerConfiguration> *previous);
    std::unique_ptr<QSettings> machine() const;
    std::unique_ptr<QSettings> user() const;

    bool m_systemScope = false;
};
