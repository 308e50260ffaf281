#pragma once
// The document server's configuration, read from one JSON file: where it
// listens, the documents folder, the reading rooms, the readers with their
// password digests, and the rights of each reader on each document.

#include "docserver/documentrights.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QString>

class DocServerConfig
{
public:
    static constexpr quint16 DefaultPort = 8080;
    static constexpr qint32 DefaultClientVersion = 13624;
    static constexpr int DefaultPageCacheMegabytes = 64;
    // Limits on what one client may hold of the server. A viewer's request
    // arrives in milliseconds and is a few hundred bytes before login; its
    // channels idle while the reader reads, and it opens a handful of them.
    static constexpr int DefaultFrameTimeoutMilliseconds = 30000;
    static constexpr int DefaultIdleTimeoutMilliseconds = 600000;
    static constexpr int DefaultMaxFrameBytesBeforeLogin = 64 * 1024;
    static constexpr int DefaultMaxConnectionsPerAddress = 64;
    // A viewer sends its session message as soon as it connects.
    static constexpr int DefaultFirstFrameTimeoutMilliseconds = 3000;
    static constexpr int DefaultMaxStartingConnectionsPerAddress = 8;
    // Tests set the timeouts this low; lower would close channels that are
    // merely being scheduled.
    static constexpr int MinTimeoutMilliseconds = 100;

    struct Room {
        QString name;
        QString title;
        bool blocked = false;
    };

    struct User {
        QString name; // the part of the login before "@"
        QString displayName;
        QString room;
        QString passwordDigest;
        bool blocked = false;
        bool printDelegated = false;
    };

    // Reads fileName; relative folders in it are taken from the file's own
    // folder. On failure returns false and says why in *error.
    bool load(const QString &fileName, QString *error);
    // The same for text already read; baseDir stands for the file's folder.
    bool parse(const QByteArray &json, const QString &baseDir, QString *error);

    QHostAddress listenAddress() const { return m_address; }
    quint16 port() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }
    QString documentsFolder() const { return m_documents; }
    QString databaseFile() const { return m_database; }
    qint32 clientVersion() const { return m_clientVersion; }
    qint64 pageCacheBytes() const { return qint64(m_pageCacheMegabytes) * 1024 * 1024; }
    // A frame begun must be complete within this; a channel with no complete
    // frame for the idle time is closed.
    int frameTimeoutMilliseconds() const { return m_frameTimeout; }
    int idleTimeoutMilliseconds() const { return m_idleTimeout; }
    // A channel without a complete frame this long after opening is closed.
    int firstFrameTimeoutMilliseconds() const { return m_firstFrameTimeout; }
    // The largest frame a channel may announce before its session logs in.
    int maxFrameBytesBeforeLogin() const { return m_maxFrameBytesBeforeLogin; }
    // Channels of logged-in sessions one client address may hold open at
    // once, and channels not logged in yet beside them (the oldest of those
    // gives way to a newcomer).
    int maxConnectionsPerAddress() const { return m_maxConnectionsPerAddress; }
    void setMaxConnectionsPerAddress(int count) { m_maxConnectionsPerAddress = count; }
    int maxStartingConnectionsPerAddress() const { return m_maxStartingConnectionsPerAddress; }

    const Room *room(const QString &name) const;
    const User *user(const QString &name) const;
    QList<User> users() const { return m_users; }

    // Field by field, the most specific entry wins: a document's entry for
    // the user, the document's default, the user's entry for all documents,
    // the default for everything; an unconfigured field gives no right.
    // documentPath is the path below the documents folder with a leading "/".
    DocumentRights rightsFor(const QString &userName, const QString &documentPath) const;

private:
    bool parseListen(const QJsonObject &root, QString *error);
    bool parseRooms(const QJsonObject &root, QString *error);
    bool parseUsers(const QJsonObject &root, QString *error);
    bool parseRights(const QJsonObject &root, QString *error);

    QHostAddress m_address = QHostAddress(QHostAddress::LocalHost);
    quint16 m_port = DefaultPort;
    QString m_documents;
    QString m_database;
    qint32 m_clientVersion = DefaultClientVersion;
    int m_pageCacheMegabytes = DefaultPageCacheMegabytes;
    int m_frameTimeout = DefaultFrameTimeoutMilliseconds;
    int m_idleTimeout = DefaultIdleTimeoutMilliseconds;
    int m_maxFrameBytesBeforeLogin = DefaultMaxFrameBytesBeforeLogin;
    int m_maxConnectionsPerAddress = DefaultMaxConnectionsPerAddress;
    int m_firstFrameTimeout = DefaultFirstFrameTimeoutMilliseconds;
    int m_maxStartingConnectionsPerAddress = DefaultMaxStartingConnectionsPerAddress;
    QList<Room> m_rooms;
    QList<User> m_users;
    QJsonObject m_defaultRights;
    QHash<QString, QJsonObject> m_userRights;
    QHash<QString, QJsonObject> m_documentRights;
    QHash<QString, QHash<QString, QJsonObject>> m_documentUserRights;
};
