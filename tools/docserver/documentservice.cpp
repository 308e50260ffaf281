#include "docserver/documentservice.h"

#include "docserver/basketstore.h"
#include "docserver/callarguments.h"
#include "docserver/clientsession.h"
#include "docserver/documentlibrary.h"
#include "docserver/methodtable.h"
#include "docserver/pdfdocument.h"
#include "docserver/textsearch.h"
#include "document/searchresult.h"

#include <QUrlQuery>

DocumentService::DocumentService(DocumentGate &gate, BasketStore &store)
    : m_gate(gate)
    , m_store(store)
{
    SearchResult::registerType();
}

CallResult DocumentService::call(ClientSession &session, const QString &method,
                                 const QVariantList &arguments)
{
    static const MethodTable<DocumentService> methods(
        QStringLiteral("Document"),
        {{QStringLiteral("open"), &DocumentService::open},
         {QStringLiteral("getPagesSizes"), &DocumentService::pagesSizes},
         {QStringLiteral("getPage"), &DocumentService::page},
         {QStringLiteral("getContents"), &DocumentService::contents},
         {QStringLiteral("search"), &DocumentService::search},
         {QStringLiteral("getRectangles"), &DocumentService::rectangles},
         {QStringLiteral("registerDocumentAccess"), &DocumentService::registerDocumentAccess},
         {QStringLiteral("registerPageAccess"), &DocumentService::registerPageAccess}});
    return methods.call(this, session, method, arguments);
}

CallResult DocumentService::open(ClientSession &session, const QVariantList &arguments)
{
    DocumentGate::Access access;
    const CallResult entered = m_gate.enterCall(session, QStringLiteral("open"), arguments, &access);
    if (entered.isFault())
        return entered;
    QList<int> favourites;
    if (!m_store.favourites(session.userName(), access.key, &favourites))
        return CallResult::databaseFailure(m_store.lastError());
    return CallResult::success(QVariantMap{
        {QStringLiteral("pagesCount"), QVariant::fromValue<quint32>(quint32(access.pageCount))},
        {QStringLiteral("title"), access.pdf->title()},
        {QStringLiteral("author"), access.pdf->author()},
        {QStringLiteral("rights"), access.rights.toVariantMap()},
        {QStringLiteral("favourites"), CallArguments::pageStrings(favourites)},
    });
}

CallResult DocumentService::pagesSizes(ClientSession &session, const QVariantList &arguments)
{
    DocumentGate::Access access;
    const CallResult entered = m_gate.enterCall(session, QStringLiteral("getPagesSizes"), arguments, &access);
    if (entered.isFault())
        return entered;
    QVariantList sizes;
    const QList<QSizeF> pageSizes = access.pdf->pageSizes();
    sizes.reserve(pageSizes.size());
    for (const QSizeF &size : pageSizes)
        sizes.append(size);
    return CallResult::success(sizes);
}

CallResult DocumentService::page(ClientSession &session, const QVariantList &arguments)
{
    CallArguments args(QStringLiteral("getPage"), arguments);
    QUrl url;
    int pageNumber = 0;
    if (!args.count(2) || !args.url(0, &url) || !args.page(1, &pageNumber))
        return args.fault();
    DocumentGate::Access access;
    const CallResult checked = m_gate.enterPage(session, url, pageNumber, &access);
    if (checked.isFault())
        return checked;
    QByteArray bytes;
    QString error;
    const int status = m_gate.library().page(access.key, access.pdf, pageNumber, &bytes, &error);
    if (status != DocumentLibrary::Ok)
        return DocumentGate::fromLibrary(status, access.key, error);
    return CallResult::success(bytes);
}

CallResult DocumentService::contents(ClientSession &session, const QVariantList &arguments)
{
    DocumentGate::Access access;
    const CallResult entered = m_gate.enterCall(session, QStringLiteral("getContents"), arguments, &access);
    if (entered.isFault())
        return entered;
    if (!access.rights.downloadRight) {
        return CallResult::fault(CallResult::NoPermission,
                                 QStringLiteral("No permission to download %1").arg(access.key));
    }
    QByteArray bytes;
    QString error;
    const int status = m_gate.library().contents(access.key, &bytes, &error);
    if (status != DocumentLibrary::Ok)
        return DocumentGate::fromLibrary(status, access.key, error);
    return CallResult::success(bytes);
}

CallResult DocumentService::search(ClientSession &session, const QVariantList &arguments)
{
    CallArguments args(QStringLiteral("search"), arguments);
    QUrl url;
    QString word;
    if (!args.count(2) || !args.url(0, &url) || !args.text(1, &word))
        return args.fault();
    DocumentGate::Access access;
    const CallResult entered = m_gate.enter(session, url, &access);
    if (entered.isFault())
        return entered;
    std::shared_ptr<TextSearch> searcher;
    const CallResult loaded = m_gate.textSearch(access, &searcher);
    if (loaded.isFault())
        return loaded;
    // Only the pages the reader may read are searched: a hit list would
    // otherwise show text from pages beyond the read level.
    const QMap<int, QStringList> hits = searcher->search(word, access.readablePages);
    SearchResult result;
    for (auto it = hits.cbegin(); it != hits.cend(); ++it)
        result.insert(it.key(), it.value());
    return CallResult::success(QVariant::fromValue(result));
}

CallResult DocumentService::rectangles(ClientSession &session, const QVariantList &arguments)
{
    CallArguments args(QStringLiteral("getRectangles"), arguments);
    QUrl url;
    int pageNumber = 0;
    QString word;
    if (!args.count(3) || !args.url(0, &url) || !args.page(1, &pageNumber) || !args.text(2, &word))
        return args.fault();
    DocumentGate::Access access;
    const CallResult checked = m_gate.enterPage(session, url, pageNumber, &access);
    if (checked.isFault())
        return checked;
    std::shared_ptr<TextSearch> searcher;
    const CallResult loaded = m_gate.textSearch(access, &searcher);
    if (loaded.isFault())
        return loaded;
    QVariantList boxes;
    for (const QRectF &box : searcher->rectangles(pageNumber, word))
        boxes.append(box);
    return CallResult::success(boxes);
}

CallResult DocumentService::registerDocumentAccess(ClientSession &session,
                                                   const QVariantList &arguments)
{
    CallArguments args(QStringLiteral("registerDocumentAccess"), arguments);
    QUrl url;
    bool succeeded = false;
    if (!args.count(2) || !args.url(0, &url) || !args.flag(1, &succeeded))
        return args.fault();
    return record(session, url, 0, succeeded);
}

CallResult DocumentService::registerPageAccess(ClientSession &session, const QVariantList &arguments)
{
    CallArguments args(QStringLiteral("registerPageAccess"), arguments);
    QUrl url;
    int pageNumber = 0;
    bool succeeded = false;
    if (!args.count(3) || !args.url(0, &url) || !args.page(1, &pageNumber) || !args.flag(2, &succeeded))
        return args.fault();
    return record(session, url, pageNumber, succeeded);
}

CallResult DocumentService::record(ClientSession &session, const QUrl &url, int page, bool succeeded)
{
    QString key;
    const CallResult located = m_gate.locate(DocumentGate::documentPath(url), &key);
    if (located.isFault())
        return located;
    // The viewer says what happened in the "action" item (open, print, view).
    const QString action = QUrlQuery(url).queryItemValue(QStringLiteral("action")).left(32);
    if (!m_store.recordAccess(session.userName(), key, action, page, succeeded))
        return CallResult::databaseFailure(m_store.lastError());
    return CallResult::success();
}
