#include "ui/settings/serversmodel.h"

#include <QDataStream>
#include <QIcon>
#include <QMimeData>

namespace {

// A drag that starts and ends in this program carries the dragged servers
// whole. The bytes offered to everyone else leave the stored passwords out:
// any client of the desktop can read what is being dragged.
class ServerListMimeData : public QMimeData
{
public:
    explicit ServerListMimeData(const QList<ServerConfiguration> &servers)
        : servers(servers)
    {
    }

    QList<ServerConfiguration> servers;
};

} // namespace

ServersModel::ServersModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QString ServersModel::mimeType()
{
    return QStringLiteral("application/vellumo.server.list");
}

QByteArray ServersModel::encode(const QList<ServerConfiguration> &servers)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32(servers.size());
    for (ServerConfiguration configuration : servers) {
        configuration.address().setPassword(QString());
        out << configuration;
    }
    return bytes;
}

QList<ServerConfiguration> ServersModel::decode(const QByteArray &bytes)
{
    QList<ServerConfiguration> servers;
    QDataStream in(bytes);
    qint32 count = 0;
    in >> count;
    for (qint32 i = 0; i < count && !in.atEnd() && in.status() == QDataStream::Ok; ++i) {
        ServerConfiguration configuration;
        in >> configuration;
        if (in.status() != QDataStream::Ok)
            break;
        servers.append(configuration);
    }
    return servers;
}

QList<ServerConfiguration> ServersModel::servers() const
{
    return m_servers;
}

void ServersModel::setServers(const QList<ServerConfiguration> &servers)
{
    beginResetModel();
    m_servers = servers;
    endResetModel();
}

int ServersModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_servers.size());
}

int ServersModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ServersModel::field(const ServerConfiguration &configuration, int column) const
{
    switch (column) {
    case Title:
        return configuration.title();
    case Fqdn:
        return configuration.fqdn();
    case UseHostPort:
        return configuration.useHostPort();
    case Host:
        return configuration.address().host();
    case Port:
        return configuration.address().port();
    case TimeoutSeconds:
        return configuration.timeout() / 1000;
    case IgnoreProxy:
        return configuration.proxy().type() != QNetworkProxy::DefaultProxy;
    case Room:
        return configuration.room();
    case PromptUser:
        return !configuration.useUserInfo();
    case UseUserInfo:
        return configuration.useUserInfo();
    case UserName:
        return configuration.address().userName();
    case Password:
        return configuration.address().password();
    default:
        return QVariant();
    }
}

QVariant ServersModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_servers.size())
        return QVariant();
    const ServerConfiguration &configuration = m_servers.at(index.row());
    if (index.column() == Title && role == Qt::DisplayRole) {
        const QString suffix = configuration.isComplete()
                                   ? QString()
                                   : QStringLiteral(" - %1").arg(tr("not completed"));
        return QStringLiteral("%1 (%2)%3").arg(configuration.title(), configuration.fqdn(), suffix);
    }
    if (index.column() == Title && role == Qt::DecorationRole)
        return QIcon(configuration.isComplete() ? QStringLiteral(":/Settings/Server.png")
                                                : QStringLiteral(":/Settings/Alert.png"));
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    return field(configuration, index.column());
}

bool ServersModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_servers.size())
        return false;
    if (role != Qt::EditRole)
        return false;
    if (field(m_servers.at(index.row()), index.column()) == value)
        return true;
    ServerConfiguration configuration = m_servers.at(index.row());
    switch (index.column()) {
    case Title:
        configuration.setTitle(value.toString());
        break;
    case Fqdn:
        configuration.setFqdn(value.toString());
        break;
    case UseHostPort:
        configuration.setUseHostPort(value.toBool());
        break;
    case Host:
        configuration.address().setHost(value.toString());
        break;
    case Port:
        configuration.address().setPort(value.toInt());
        break;
    case TimeoutSeconds:
        configuration.setTimeout(value.toInt() * 1000);
        break;
    case IgnoreProxy:
        configuration.setProxy(QNetworkProxy(value.toBool() ? QNetworkProxy::NoProxy
                                                            : QNetworkProxy::DefaultProxy));
        break;
    case Room:
        configuration.setRoom(value.toString());
        break;
    case UseUserInfo:
        configuration.setUseUserInfo(value.toBool());
        break;
    case UserName:
        configuration.address().setUserName(value.toString());
        break;
    case Password:
        configuration.address().setPassword(value.toString());
        break;
    default:
        // The prompt choice is the other radio button of the same field.
        return false;
    }
    const ServerConfiguration &before = m_servers.at(index.row());
    if (configuration.identity() != before.identity() && before.hasStoredCredentials()) {
        if (m_credentialsLossGuard && !m_credentialsLossGuard(index.row()))
            return false;
        configuration.dropCredentials();
    }
    m_servers[index.row()] = configuration;
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(ColumnCount - 1));
    return true;
}

void ServersModel::setCredentialsLossGuard(std::function<bool(int row)> guard)
{
    m_credentialsLossGuard = std::move(guard);
}

Qt::ItemFlags ServersModel::flags(const QModelIndex &index) const
{
    // Rows take no drops; the gaps between and after them do.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
}

bool ServersModel::insertRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || row > m_servers.size() || count < 1)
        return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    for (int i = 0; i < count; ++i)
        m_servers.insert(row, ServerConfiguration());
    endInsertRows();
    return true;
}

bool ServersModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || row >= m_servers.size() || count < 1)
        return false;
    const int last = std::min(row + count, int(m_servers.size())) - 1;
    beginRemoveRows(QModelIndex(), row, last);
    m_servers.erase(m_servers.begin() + row, m_servers.begin() + last + 1);
    endRemoveRows();
    return last - row + 1 == count;
}

bool ServersModel::insert(int row, const ServerConfiguration &configuration)
{
    if (row < 0 || row > m_servers.size())
        return false;
    beginInsertRows(QModelIndex(), row, row);
    m_servers.insert(row, configuration);
    endInsertRows();
    return true;
}

bool ServersModel::move(int from, int to)
{
    const int size = int(m_servers.size());
    if (from < 0 || from >= size || to < 0 || to >= size)
        return false;
    if (from == to)
        return true;
    // Out and in again, so the page hears of it as of any other list change.
    const ServerConfiguration configuration = m_servers.at(from);
    beginRemoveRows(QModelIndex(), from, from);
    m_servers.removeAt(from);
    endRemoveRows();
    return insert(to, configuration);
}

QStringList ServersModel::mimeTypes() const
{
    return {mimeType()};
}

QMimeData *ServersModel::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && index.row() < m_servers.size() && !rows.contains(index.row()))
            rows.append(index.row());
    }
    QList<ServerConfiguration> servers;
    for (int row : rows)
        servers.append(m_servers.at(row));
    auto *data = new ServerListMimeData(servers);
    data->setData(mimeType(), encode(servers));
    return data;
}

bool ServersModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                const QModelIndex &parent)
{
    if (action == Qt::IgnoreAction)
        return true;
    if (!data || !data->hasFormat(mimeType()) || column > 0)
        return false;
    if (row == -1)
        row = parent.isValid() ? parent.row() : rowCount();
    row = std::clamp(row, 0, rowCount());
    const auto *ours = dynamic_cast<const ServerListMimeData *>(data);
    const QList<ServerConfiguration> servers = ours ? ours->servers : decode(data->data(mimeType()));
    // Accepting a drop that brings nothing would let the view delete the
    // dragged row as moved.
    if (servers.isEmpty())
        return false;
    for (int i = 0; i < servers.size(); ++i)
        insert(row + i, servers.at(i));
    emit rowsDropped(QModelIndex(), row, row + int(servers.size()) - 1);
    return true;
}

Qt::DropActions ServersModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions ServersModel::supportedDragActions() const
{
    return Qt::MoveAction;
}
