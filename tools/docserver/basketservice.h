#pragma once
// The "Basket" service: a reader's basket as the XML the viewer's basket
// panel reads, orders placed from it, removals, and the favourite pages of
// one document. A reader only ever reaches their own basket.

#include "docserver/callresult.h"

#include <QVariantList>

class BasketStore;
class ClientSession;
class DocServerConfig;
class DocumentGate;

class BasketService
{
public:
    BasketService(const DocServerConfig &config, DocumentGate &gate, BasketStore &store);

    CallResult call(ClientSession &session, const QString &method, const QVariantList &arguments);

private:
    CallResult get(ClientSession &session, const QVariantList &arguments);
    CallResult order(ClientSession &session, const QVariantList &arguments);
    CallResult remove(ClientSession &session, const QVariantList &arguments);
    CallResult getFavourites(ClientSession &session, const QVariantList &arguments);
    CallResult addToFavourites(ClientSession &session, const QVariantList &arguments);
    CallResult removeFromFavourites(ClientSession &session, const QVariantList &arguments);
    CallResult setFavourites(ClientSession &session, const QVariantList &arguments);

    // Reads the document URL and page list of a favourites call and checks
    // that every page may be read.
    CallResult readPages(ClientSession &session, const QString &method, const QVariantList &arguments,
                         int count, QString *key, QList<int> *pages, bool *replace = nullptr);

    const DocServerConfig &m_config;
    DocumentGate &m_gate;
    BasketStore &m_store;
};
