#pragma once
// The server's back end behind the network: holds the configuration, the
// document library and the basket store, and hands each call to its service
// once the session may make it. Readers who have not logged in reach only
// the "User" service.

#include "docserver/basketservice.h"
#include "docserver/basketstore.h"
#include "docserver/callresult.h"
#include "docserver/docserverconfig.h"
#include "docserver/documentgate.h"
#include "docserver/documentlibrary.h"
#include "docserver/documentservice.h"
#include "docserver/userservice.h"

#include <QVariantList>

class ClientSession;

class RequestDispatcher
{
public:
    explicit RequestDispatcher(const DocServerConfig &config);

    // Opens the basket database; false with *error set when it cannot.
    bool open(QString *error);

    CallResult dispatch(ClientSession &session, const QString &service, const QString &method,
                        const QVariantList &arguments);

    const DocServerConfig &config() const { return m_config; }
    DocumentLibrary &library() { return m_library; }
    BasketStore &store() { return m_store; }
    DocumentService &documentService() { return m_documents; }

private:
    DocServerConfig m_config;
    DocumentLibrary m_library;
    BasketStore m_store;
    DocumentGate m_gate;
    UserService m_users;
    DocumentService m_documents;
    BasketService m_baskets;
};
