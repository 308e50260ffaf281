#include "docserver/docserverconfig.h"

#include "docserver/passworddigest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <climits>

namespace {

// Unknown keys are refused rather than ignored: a misspelt "readlevel" would
// otherwise silently take a right away (or leave one in place).
bool onlyKeys(const QJsonObject &object, const QSet<QString> &allowed, const QString &where,
              QString *error)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!allowed.contains(it.key())) {
            *error = QStringLiteral("%1: unknown key \"%2\"").arg(where, it.key());
            return false;
        }
    }
    return true;
}

bool readString(const QJsonObject &object, const QString &key, const QString &where,
                bool required, QString *value, QString *error)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined()) {
        if (required) {
            *error = QStringLiteral("%1: \"%2\" is missing").arg(where, key);
            return false;
        }
        return true;
    }
    if (!v.isString()) {
        *error = QStringLiteral("%1.%2: expected a string").arg(where, key);
        return false;
    }
    *value = v.toString();
    return true;
}

bool readBool(const QJsonObject &object, const QString &key, const QString &where, bool *value,
              QString *error)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined())
        return true;
    if (!v.isBool()) {
        *error = QStringLiteral("%1.%2: expected true or false").arg(where, key);
        return false;
    }
    *value = v.toBool();
    return true;
}

bool readInt(const QJsonObject &object, const QString &key, const QString &where, int low,
             int high, int *value, QString *error)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined())
        return true;
    const double d = v.toDouble(-1e300);
    if (!v.isDouble() || d != double(qint64(d)) || d < low || d > high) {
        *error = QStringLiteral("%1.%2: expected a whole number from %3 to %4")
                     .arg(where, key)
                     .arg(low)
                     .arg(high);
        return false;
    }
    *value = int(d);
    return true;
}

QString absolutePath(const QString &baseDir, const QString &path)
{
    return QDir::cleanPath(QDir(baseDir).absoluteFilePath(path));
}

bool checkRights(const QJsonValue &value, const QString &where, QJsonObject *rights, QString *error)
{
    if (!value.isObject()) {
        *error = QStringLiteral("%1: expected an object of rights").arg(where);
        return false;
    }
    const QJsonObject object = value.toObject();
    static const QSet<QString> keys{QStringLiteral("readLevel"), QStringLiteral("printRight"),
                                    QStringLiteral("printExRight"), QStringLiteral("downloadRight"),
                                    QStringLiteral("maxOrderPages")};
    if (!onlyKeys(object, keys, where, error))
        return false;
    int number = 0;
    bool flag = false;
    if (!readInt(object, QStringLiteral("readLevel"), where, 0, 100, &number, error)
        || !readInt(object, QStringLiteral("maxOrderPages"), where, 0, 1000000, &number, error)
        || !readBool(object, QStringLiteral("printRight"), where, &flag, error)
        || !readBool(object, QStringLiteral("printExRight"), where, &flag, error)
        || !readBool(object, QStringLiteral("downloadRight"), where, &flag, error))
        return false;
    *rights = object;
    return true;
}

void overlay(QJsonObject *into, const QJsonObject &from)
{
    for (auto it = from.begin(); it != from.end(); ++it)
        into->insert(it.key(), it.value());
}

} // namespace

bool DocServerConfig::load(const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return false;
    }
    // A configuration is a few kilobytes; anything far larger is not one.
    if (file.size() > 16 * 1024 * 1024) {
        *error = QStringLiteral("%1: too large for a configuration").arg(fileName);
        return false;
    }
    if (!parse(file.readAll(), QFileInfo(fileName).absolutePath(), error)) {
        *error = QStringLiteral("%1: %2").arg(fileName, *error);
        return false;
    }
    return true;
}

bool DocServerConfig::parse(const QByteArray &json, const QString &baseDir, QString *error)
{
    *this = DocServerConfig();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not valid JSON at offset %1: %2")
                     .arg(parseError.offset)
                     .arg(parseError.errorString());
        return false;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("the configuration must be a JSON object");
        return false;
    }
    const QJsonObject root = document.object();
    static const QSet<QString> keys{
        QStringLiteral("listen"), QStringLiteral("documents"),     QStringLiteral("database"),
        QStringLiteral("clientVersion"), QStringLiteral("pageCacheMegabytes"),
        QStringLiteral("rooms"),  QStringLiteral("users"),         QStringLiteral("rights"),
        QStringLiteral("frameTimeoutMilliseconds"), QStringLiteral("idleTimeoutMilliseconds"),
        QStringLiteral("maxFrameBytesBeforeLogin"), QStringLiteral("maxConnectionsPerAddress"),
        QStringLiteral("firstFrameTimeoutMilliseconds"), QStringLiteral("maxStartingConnectionsPerAddress")};
    if (!onlyKeys(root, keys, QStringLiteral("configuration"), error))
        return false;

    const QString where = QStringLiteral("configuration");
    QString documents;
    QString database = QStringLiteral("docserver.sqlite");
    int version = DefaultClientVersion;
    if (!readString(root, QStringLiteral("documents"), where, true, &documents, error)
        || !readString(root, QStringLiteral("database"), where, false, &database, error)
        || !readInt(root, QStringLiteral("clientVersion"), where, 0, INT_MAX, &version, error)
        || !readInt(root, QStringLiteral("pageCacheMegabytes"), where, 0, 65536,
                    &m_pageCacheMegabytes, error)
        || !readInt(root, QStringLiteral("frameTimeoutMilliseconds"), where, MinTimeoutMilliseconds, INT_MAX,
                    &m_frameTimeout, error)
        || !readInt(root, QStringLiteral("idleTimeoutMilliseconds"), where, MinTimeoutMilliseconds, INT_MAX,
                    &m_idleTimeout, error)
        // A login with a long password still fits in a kilobyte; more than
        // a frame may ever hold makes no sense.
        || !readInt(root, QStringLiteral("maxFrameBytesBeforeLogin"), where, 1024, 1024 * 1024,
                    &m_maxFrameBytesBeforeLogin, error)
        || !readInt(root, QStringLiteral("maxConnectionsPerAddress"), where, 1, 1000000,
                    &m_maxConnectionsPerAddress, error)
        || !readInt(root, QStringLiteral("firstFrameTimeoutMilliseconds"), where, MinTimeoutMilliseconds, INT_MAX,
                    &m_firstFrameTimeout, error)
        || !readInt(root, QStringLiteral("maxStartingConnectionsPerAddress"), where, 1, 1000000,
                    &m_maxStartingConnectionsPerAddress, error))
        return false;
    m_clientVersion = version;
    m_documents = absolutePath(baseDir, documents);
    if (!QFileInfo(m_documents).isDir()) {
        *error = QStringLiteral("documents folder %1 does not exist").arg(m_documents);
        return false;
    }
    m_database = absolutePath(baseDir, database);

    return parseListen(root, error) && parseRooms(root, error) && parseUsers(root, error)
        && parseRights(root, error);
}

bool DocServerConfig::parseListen(const QJsonObject &root, QString *error)
{
    const QJsonValue listen = root.value(QStringLiteral("listen"));
    if (listen.isUndefined())
        return true;
    const QString where = QStringLiteral("listen");
    if (!listen.isObject()) {
        *error = QStringLiteral("listen: expected an object with \"address\" and \"port\"");
        return false;
    }
    const QJsonObject object = listen.toObject();
    if (!onlyKeys(object, {QStringLiteral("address"), QStringLiteral("port")}, where, error))
        return false;
    QString address = m_address.toString();
    int port = m_port;
    if (!readString(object, QStringLiteral("address"), where, false, &address, error)
        || !readInt(object, QStringLiteral("port"), where, 0, 65535, &port, error))
        return false;
    if (!m_address.setAddress(address)) {
        *error = QStringLiteral("listen.address: \"%1\" is not an IP address").arg(address);
        return false;
    }
    m_port = quint16(port);
    return true;
}

bool DocServerConfig::parseRooms(const QJsonObject &root, QString *error)
{
    const QJsonValue rooms = root.value(QStringLiteral("rooms"));
    if (!rooms.isArray()) {
        *error = QStringLiteral("rooms: expected a list of reading rooms");
        return false;
    }
    const QJsonArray array = rooms.toArray();
    for (int i = 0; i < array.size(); ++i) {
        const QString where = QStringLiteral("rooms[%1]").arg(i);
        if (!array.at(i).isObject()) {
            *error = QStringLiteral("%1: expected an object").arg(where);
            return false;
        }
        const QJsonObject object = array.at(i).toObject();
        Room room;
        if (!onlyKeys(object, {QStringLiteral("name"), QStringLiteral("title"), QStringLiteral("blocked")},
                      where, error)
            || !readString(object, QStringLiteral("name"), where, true, &room.name, error)
            || !readString(object, QStringLiteral("title"), where, false, &room.title, error)
            || !readBool(object, QStringLiteral("blocked"), where, &room.blocked, error))
            return false;
        if (room.name.isEmpty() || room.name.contains(QLatin1Char('@'))) {
            *error = QStringLiteral("%1.name: must be non-empty and without \"@\"").arg(where);
            return false;
        }
        if (this->room(room.name)) {
            *error = QStringLiteral("%1.name: room \"%2\" appears twice").arg(where, room.name);
            return false;
        }
        m_rooms.append(room);
    }
    return true;
}

bool DocServerConfig::parseUsers(const QJsonObject &root, QString *error)
{
    const QJsonValue users = root.value(QStringLiteral("users"));
    if (!users.isArray()) {
        *error = QStringLiteral("users: expected a list of readers");
        return false;
    }
    const QJsonArray array = users.toArray();
    static const QSet<QString> keys{QStringLiteral("name"),     QStringLiteral("displayName"),
                                    QStringLiteral("room"),     QStringLiteral("password"),
                                    QStringLiteral("blocked"),  QStringLiteral("printDelegated")};
    for (int i = 0; i < array.size(); ++i) {
        const QString where = QStringLiteral("users[%1]").arg(i);
        if (!array.at(i).isObject()) {
            *error = QStringLiteral("%1: expected an object").arg(where);
            return false;
        }
        const QJsonObject object = array.at(i).toObject();
        User user;
        if (!onlyKeys(object, keys, where, error)
            || !readString(object, QStringLiteral("name"), where, true, &user.name, error)
            || !readString(object, QStringLiteral("displayName"), where, false, &user.displayName, error)
            || !readString(object, QStringLiteral("room"), where, true, &user.room, error)
            || !readString(object, QStringLiteral("password"), where, true, &user.passwordDigest, error)
            || !readBool(object, QStringLiteral("blocked"), where, &user.blocked, error)
            || !readBool(object, QStringLiteral("printDelegated"), where, &user.printDelegated, error))
            return false;
        if (user.name.isEmpty() || user.name.contains(QLatin1Char('@'))) {
            *error = QStringLiteral("%1.name: must be non-empty and without \"@\"").arg(where);
            return false;
        }
        if (this->user(user.name)) {
            *error = QStringLiteral("%1.name: user \"%2\" appears twice").arg(where, user.name);
            return false;
        }
        if (!room(user.room)) {
            *error = QStringLiteral("%1.room: no room \"%2\" in \"rooms\"").arg(where, user.room);
            return false;
        }
        if (!PasswordDigest::isWellFormed(user.passwordDigest)) {
            *error = QStringLiteral("%1.password: not a password digest; make one with "
                                    "vellumo-docserver --hash-password")
                         .arg(where);
            return false;
        }
        if (user.displayName.isEmpty())
            user.displayName = user.name;
        m_users.append(user);
    }
    return true;
}

bool DocServerConfig::parseRights(const QJsonObject &root, QString *error)
{
    const QJsonValue rights = root.value(QStringLiteral("rights"));
    if (rights.isUndefined())
        return true;
    if (!rights.isObject()) {
        *error = QStringLiteral("rights: expected an object");
        return false;
    }
    const QJsonObject object = rights.toObject();
    static const QSet<QString> keys{QStringLiteral("default"), QStringLiteral("users"),
                                    QStringLiteral("documents")};
    if (!onlyKeys(object, keys, QStringLiteral("rights"), error))
        return false;
    if (object.contains(QStringLiteral("default"))
        && !checkRights(object.value(QStringLiteral("default")), QStringLiteral("rights.default"),
                        &m_defaultRights, error))
        return false;

    const auto readUserMap = [&](const QJsonValue &value, const QString &where,
                                 QHash<QString, QJsonObject> *into) {
        if (value.isUndefined())
            return true;
        if (!value.isObject()) {
            *error = QStringLiteral("%1: expected an object keyed by user name").arg(where);
            return false;
        }
        const QJsonObject users = value.toObject();
        for (auto it = users.begin(); it != users.end(); ++it) {
            const QString at = QStringLiteral("%1.%2").arg(where, it.key());
            if (!user(it.key())) {
                *error = QStringLiteral("%1: no user \"%2\" in \"users\"").arg(at, it.key());
                return false;
            }
            QJsonObject entry;
            if (!checkRights(it.value(), at, &entry, error))
                return false;
            into->insert(it.key(), entry);
        }
        return true;
    };
    if (!readUserMap(object.value(QStringLiteral("users")), QStringLiteral("rights.users"),
                     &m_userRights))
        return false;

    const QJsonValue documents = object.value(QStringLiteral("documents"));
    if (documents.isUndefined())
        return true;
    if (!documents.isObject()) {
        *error = QStringLiteral("rights.documents: expected an object keyed by document path");
        return false;
    }
    const QJsonObject byPath = documents.toObject();
    for (auto it = byPath.begin(); it != byPath.end(); ++it) {
        const QString where = QStringLiteral("rights.documents.%1").arg(it.key());
        if (!it.key().startsWith(QLatin1Char('/')) || !it.value().isObject()) {
            *error = QStringLiteral("%1: expected a path starting with \"/\" and an object").arg(where);
            return false;
        }
        const QJsonObject entry = it.value().toObject();
        if (!onlyKeys(entry, {QStringLiteral("default"), QStringLiteral("users")}, where, error))
            return false;
        const QString path = QDir::cleanPath(it.key());
        if (entry.contains(QStringLiteral("default"))) {
            QJsonObject rightsObject;
            if (!checkRights(entry.value(QStringLiteral("default")), where + QStringLiteral(".default"),
                             &rightsObject, error))
                return false;
            m_documentRights.insert(path, rightsObject);
        }
        if (!readUserMap(entry.value(QStringLiteral("users")), where + QStringLiteral(".users"),
                         &m_documentUserRights[path]))
            return false;
    }
    return true;
}

const DocServerConfig::Room *DocServerConfig::room(const QString &name) const
{
    for (const Room &room : m_rooms) {
        if (room.name == name)
            return &room;
    }
    return nullptr;
}

const DocServerConfig::User *DocServerConfig::user(const QString &name) const
{
    for (const User &user : m_users) {
        if (user.name == name)
            return &user;
    }
    return nullptr;
}

DocumentRights DocServerConfig::rightsFor(const QString &userName, const QString &documentPath) const
{
    QJsonObject merged = m_defaultRights;
    overlay(&merged, m_userRights.value(userName));
    const QString path = QDir::cleanPath(documentPath);
    overlay(&merged, m_documentRights.value(path));
    overlay(&merged, m_documentUserRights.value(path).value(userName));

    DocumentRights rights;
    rights.readLevel = quint32(merged.value(QStringLiteral("readLevel")).toInt(0));
    rights.printRight = merged.value(QStringLiteral("printRight")).toBool(false);
    rights.printExRight = merged.value(QStringLiteral("printExRight")).toBool(false);
    rights.downloadRight = merged.value(QStringLiteral("downloadRight")).toBool(false);
    rights.maxOrderPages = merged.value(QStringLiteral("maxOrderPages")).toInt(0);
    return rights;
}
