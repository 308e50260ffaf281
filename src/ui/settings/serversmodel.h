#pragma once
// Table of the configured servers, one row per server and one column per
// editable field, with its own drag-and-drop format for moving rows.

#include "config/serverconfiguration.h"

#include <QAbstractTableModel>
#include <QList>

#include <functional>

class ServersModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        Title = 0,
        Fqdn = 1,
        UseHostPort = 2,
        Host = 3,
        Port = 4,
        TimeoutSeconds = 5,
        IgnoreProxy = 6,
        Room = 7,
        PromptUser = 8,
        UseUserInfo = 9,
        UserName = 10,
        Password = 11,
    };
    static constexpr int ColumnCount = 12;

    explicit ServersModel(QObject *parent = nullptr);

    static QString mimeType();
    // The drag-and-drop bytes of a list of servers.
    static QByteArray encode(const QList<ServerConfiguration> &servers);
    static QList<ServerConfiguration> decode(const QByteArray &bytes);

    QList<ServerConfiguration> servers() const;
    void setServers(const QList<ServerConfiguration> &servers);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    // Asked before an edit makes a server another one (its name, room,
    // address or proxy change) while credentials are stored for it: they
    // do not follow, and go with the edit. False keeps the edit out.
    void setCredentialsLossGuard(std::function<bool(int row)> guard);

    bool insert(int row, const ServerConfiguration &configuration);
    bool move(int from, int to);

    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

Q_SIGNALS:
    void rowsDropped(const QModelIndex &parent, int start, int end);

private:
    QVariant field(const ServerConfiguration &configuration, int column) const;

    QList<ServerConfiguration> m_servers;
    std::function<bool(int row)> m_credentialsLossGuard;
};
