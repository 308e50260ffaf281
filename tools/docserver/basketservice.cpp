#include "docserver/basketservice.h"

#include "docserver/basketstore.h"
#include "docserver/callarguments.h"
#include "docserver/clientsession.h"
#include "docserver/docserverconfig.h"
#include "docserver/documentgate.h"
#include "docserver/documentlibrary.h"
#include "docserver/methodtable.h"
#include "docserver/pdfdocument.h"

#include <QDir>
#include <QXmlStreamWriter>

BasketService::BasketService(const DocServerConfig &config, DocumentGate &gate, BasketStore &store)
    : m_config(config)
    , m_gate(gate)
    , m_store(store)
{
}

CallResult BasketService::call(ClientSession &session, const QString &method,
                               const QVariantList &arguments)
{
    static const MethodTable<BasketService> methods(
        QStringLiteral("Basket"),
        {{QStringLiteral("get"), &BasketService::get},
         {QStringLiteral("order"), &BasketService::order},
         {QStringLiteral("remove"), &BasketService::remove},
         {QStringLiteral("getFavourites"), &BasketService::getFavourites},
         {QStringLiteral("addToFavourites"), &BasketService::addToFavourites},
         {QStringLiteral("removeFromFavourites"), &BasketService::removeFromFavourites},
         {QStringLiteral("setFavourites"), &BasketService::setFavourites}});
    return methods.call(this, session, method, arguments);
}

CallResult BasketService::get(ClientSession &session, const QVariantList &arguments)
{
    CallArguments args(QStringLiteral("get"), arguments);
    if (!args.count(0))
        return args.fault();
    BasketStore::Selection basket;
    if (!m_store.basket(session.userName(), &basket))
        return CallResult::databaseFailure(m_store.lastError());

    QString xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("basket"));
    if (!basket.isEmpty()) {
        const DocServerConfig::User *user = m_config.user(session.userName());
        writer.writeStartElement(QStringLiteral("user"));
        writer.writeAttribute(QStringLiteral("login"), session.login());
        writer.writeAttribute(QStringLiteral("name"), user ? user->displayName : session.userName());
        for (auto it = basket.cbegin(); it != basket.cend(); ++it) {
            // A document removed from the folder since stays listed, without
            // title and author, so that the reader can still take it out.
            QString title, author;
            std::shared_ptr<PdfDocument> pdf;
            QString error;
            if (!m_gate.library().keyFor(it.key()).isEmpty()
                && m_gate.library().document(it.key(), &pdf, &error) == DocumentLibrary::Ok) {
                title = pdf->title();
                author = pdf->author();
            }
            writer.writeStartElement(QStringLiteral("document"));
            writer.writeAttribute(QStringLiteral("url"), it.key());
            writer.writeAttribute(QStringLiteral("title"), title);
            writer.writeAttribute(QStringLiteral("author"), author);
            writer.writeAttribute(
                QStringLiteral("maxOrderPages"),
                QString::number(m_config.rightsFor(session.userName(), it.key()).maxOrderPages));
            for (int page : it.value()) {
                writer.writeEmptyElement(QStringLiteral("page"));
                writer.writeAttribute(QStringLiteral("page"), QString::number(page));
            }
            writer.writeEndElement();
        }
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return CallResult::success(xml);
}

CallResult BasketService::order(ClientSession &session, const QVariantList &arguments)
{
    CallArguments args(QStringLiteral("order"), arguments);
    QVariantMap requested;
    if (!args.count(1) || !args.map(0, &requested))
        return args.fault();
    if (requested.isEmpty())
        return CallResult::fault(CallResult::BadCall, QStringLiteral("The order holds no pages"));

    // Everything is checked before anything is recorded: an order is placed
    // whole or not at all.
    BasketStore::Selection selection;
    for (auto it = requested.cbegin(); it != requested.cend(); ++it) {
        DocumentGate::Access access;
        const CallResult entered = m_gate.enterPath(session, it.key(), &access);
        if (entered.isFault())
            return entered;
        QList<int> pages;
        if (!CallArguments::parsePages(it.value(), &pages) || pages.isEmpty()) {
            return CallResult::fault(CallResult::BadCall,
                                     QStringLiteral("\"order\": the pages of %1 must be a list of "
                                                    "page numbers")
                                         .arg(access.key));
        }
        const CallResult readable = DocumentGate::checkReadable(access, pages);
        if (readable.isFault())
            return readable;
        BasketStore::Pages &ordered = selection[access.key];
        ordered += pages;
        if (ordered.size() > access.rights.maxOrderPages) {
            return CallResult::fault(CallResult::NoPermission,
                                     QStringLiteral("You are not permitted to order more than %1 "
                                                    "pages of document '%2'.")
                                         .arg(access.rights.maxOrderPages)
                                         .arg(access.key));
        }
    }
    qint64 id = 0;
    if (!m_store.placeOrder(session.userName(), selection, &id))
        return CallResult::databaseFailure(m_store.lastError());
    return CallResult::success(int(id));
}

CallResult BasketService::remove(ClientSession &session, const QVariantList &arguments)
{
    CallArguments args(QStringLiteral("remove"), arguments);
    QVariantMap byLogin;
    if (!args.count(1) || !args.map(0, &byLogin))
        return args.fault();
    BasketStore::Selection selection;
    for (auto user = byLogin.cbegin(); user != byLogin.cend(); ++user) {
        if (user.value().metaType().id() != QMetaType::QVariantMap) {
            return CallResult::fault(CallResult::BadCall,
                                     QStringLiteral("\"remove\": the entry of %1 must be a map of "
                                                    "documents").arg(user.key()));
        }
        const QVariantMap documents = user.value().toMap();
        for (auto document = documents.cbegin(); document != documents.cend(); ++document) {
            QList<int> pages;
            if (!document.key().startsWith(QLatin1Char('/'))
                || !CallArguments::parsePages(document.value(), &pages)) {
                return CallResult::fault(CallResult::BadCall,
                                         QStringLiteral("\"remove\": %1 must be a document path "
                                                        "with a list of page numbers")
                                             .arg(document.key()));
            }
            // Only rows of the reader's own basket are touched; the path is
            // a database key here, no file is looked at.
            if (user.key() == session.login())
                selection[QDir::cleanPath(document.key())] += pages;
        }
    }
    if (!m_store.removeFromBasket(session.userName(), selection))
        return CallResult::databaseFailure(m_store.lastError());
    return CallResult::success();
}

CallResult BasketService::readPages(ClientSession &session, const QString &method,
                                    const QVariantList &arguments, int count, QString *key,
                                    QList<int> *pages, bool *replace)
{
    CallArguments args(method, arguments);
    QUrl url;
    if (!args.count(count) || !args.url(0, &url) || !args.pages(1, pages)
        || (replace && !args.flag(2, replace)))
        return args.fault();
    DocumentGate::Access access;
    CallResult checked = m_gate.enter(session, url, &access);
    if (!checked.isFault())
        checked = DocumentGate::checkReadable(access, *pages);
    *key = access.key;
    return checked;
}

CallResult BasketService::getFavourites(ClientSession &session, const QVariantList &arguments)
{
    DocumentGate::Access access;
    const CallResult entered = m_gate.enterCall(session, QStringLiteral("getFavourites"), arguments, &access);
    if (entered.isFault())
        return entered;
    QList<int> pages;
    if (!m_store.favourites(session.userName(), access.key, &pages))
        return CallResult::databaseFailure(m_store.lastError());
    return CallResult::success(CallArguments::pageStrings(pages));
}

CallResult BasketService::addToFavourites(ClientSession &session, const QVariantList &arguments)
{
    QString key;
    QList<int> pages;
    const CallResult checked = readPages(session, QStringLiteral("addToFavourites"), arguments, 2,
                                         &key, &pages);
    if (checked.isFault())
        return checked;
    if (!m_store.addFavourites(session.userName(), key, pages))
        return CallResult::databaseFailure(m_store.lastError());
    return CallResult::success();
}

CallResult BasketService::removeFromFavourites(ClientSession &session, const QVariantList &arguments)
{
    CallArguments args(QStringLiteral("removeFromFavourites"), arguments);
    QUrl url;
    QList<int> pages;
    if (!args.count(2) || !args.url(0, &url) || !args.pages(1, &pages))
        return args.fault();
    // Taking pages out needs no right on the document, only the document.
    QString key;
    const CallResult located = m_gate.locate(DocumentGate::documentPath(url), &key);
    if (located.isFault())
        return located;
    if (!m_store.removeFavourites(session.userName(), key, pages))
        return CallResult::databaseFailure(m_store.lastError());
    return CallResult::success();
}

CallResult BasketService::setFavourites(ClientSession &session, const QVariantList &arguments)
{
    QString key;
    QList<int> pages;
    bool replace = true;
    const CallResult checked = readPages(session, QStringLiteral("setFavourites"), arguments, 3,
                                         &key, &pages, &replace);
    if (checked.isFault())
        return checked;
    // The viewer always sends true (replace the document's pages); false
    // keeps the pages already there and adds the new ones.
    const bool stored = replace ? m_store.setFavourites(session.userName(), key, pages)
                                : m_store.addFavourites(session.userName(), key, pages);
    if (!stored)
        return CallResult::databaseFailure(m_store.lastError());
    return CallResult::success();
}
