#pragma once
// The "User" service: the version check every connection starts with and
// the login that ties a session to a reader of a reading room.

#include "docserver/callresult.h"
#include "docserver/loginthrottle.h"

#include <QElapsedTimer>

#include <QVariantList>

class ClientSession;
class DocServerConfig;

class UserService
{
public:
    explicit UserService(const DocServerConfig &config);

    CallResult call(ClientSession &session, const QString &method, const QVariantList &arguments);

private:
    CallResult checkVersion(ClientSession &session, const QVariantList &arguments);
    CallResult auth(ClientSession &session, const QVariantList &arguments);

    const DocServerConfig &m_config;
    QString m_dummyDigest;
    LoginThrottle m_throttle;
    QElapsedTimer m_clock;
};
