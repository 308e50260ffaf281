#include "docserver/requestdispatcher.h"

#include "docserver/clientsession.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

RequestDispatcher::RequestDispatcher(const DocServerConfig &config)
    : m_config(config)
    , m_library(m_config.documentsFolder(), m_config.pageCacheBytes())
    , m_gate(m_config, m_library)
    , m_users(m_config)
    , m_documents(m_gate, m_store)
    , m_baskets(m_config, m_gate, m_store)
{
}

bool RequestDispatcher::open(QString *error)
{
    QDir().mkpath(QFileInfo(m_config.databaseFile()).absolutePath());
    if (!m_store.open(m_config.databaseFile())) {
        *error = QStringLiteral("%1: %2").arg(m_config.databaseFile(), m_store.lastError());
        return false;
    }
    return true;
}

CallResult RequestDispatcher::dispatch(ClientSession &session, const QString &service,
                                       const QString &method, const QVariantList &arguments)
{
    try {
        if (service == QLatin1String("User"))
            return m_users.call(session, method, arguments);
        if (service != QLatin1String("Document") && service != QLatin1String("Basket")) {
            return CallResult::fault(CallResult::BadCall,
                                     QStringLiteral("No service \"%1\" on this server").arg(service));
        }
        if (!session.isLoggedIn())
            return CallResult::fault(CallResult::NotLoggedIn, QStringLiteral("Log in first"));
        if (service == QLatin1String("Document"))
            return m_documents.call(session, method, arguments);
        return m_baskets.call(session, method, arguments);
    } catch (const std::exception &e) {
        // Nothing a request does may take the server down with it.
        qWarning("vellumo-docserver: %s.%s failed: %s", qPrintable(service), qPrintable(method),
                 e.what());
        return CallResult::fault(CallResult::Unavailable, QStringLiteral("Internal server error"));
    }
}
