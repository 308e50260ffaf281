#pragma once
// The "Document" service: opening a document, its page sizes, single pages
// as one-page PDFs, the whole file for readers who may download it, search,
// word boxes, and the access registrations the viewer sends.

#include "docserver/callresult.h"
#include "docserver/documentgate.h"

#include <QVariantList>

class BasketStore;
class ClientSession;

class DocumentService
{
public:
    DocumentService(DocumentGate &gate, BasketStore &store);

    CallResult call(ClientSession &session, const QString &method, const QVariantList &arguments);

private:
    CallResult open(ClientSession &session, const QVariantList &arguments);
    CallResult pagesSizes(ClientSession &session, const QVariantList &arguments);
    CallResult page(ClientSession &session, const QVariantList &arguments);
    CallResult contents(ClientSession &session, const QVariantList &arguments);
    CallResult search(ClientSession &session, const QVariantList &arguments);
    CallResult rectangles(ClientSession &session, const QVariantList &arguments);
    CallResult registerDocumentAccess(ClientSession &session, const QVariantList &arguments);
    CallResult registerPageAccess(ClientSession &session, const QVariantList &arguments);

    CallResult record(ClientSession &session, const QUrl &url, int page, bool succeeded);

    DocumentGate &m_gate;
    BasketStore &m_store;
};
