#include "docserver/documentgate.h"

#include "docserver/callarguments.h"
#include "docserver/clientsession.h"
#include "docserver/docserverconfig.h"
#include "docserver/documentlibrary.h"
#include "docserver/pdfdocument.h"

#include <QUrl>

DocumentGate::DocumentGate(const DocServerConfig &config, DocumentLibrary &library)
    : m_config(config)
    , m_library(library)
{
}

QString DocumentGate::documentPath(const QUrl &url)
{
    return url.path(QUrl::FullyDecoded);
}

CallResult DocumentGate::fromLibrary(int status, const QString &key, const QString &error)
{
    if (status == DocumentLibrary::NotFound)
        return CallResult::fault(CallResult::NotFound, QStringLiteral("Document %1 is not found").arg(key));
    // The parser's own words stay in the server's log; the reader gets the
    // plain verdict.
    qWarning("vellumo-docserver: %s cannot be used: %s", qPrintable(key), qPrintable(error));
    return CallResult::fault(CallResult::Corrupted, QStringLiteral("Document %1 is corrupted").arg(key));
}

CallResult DocumentGate::enter(const ClientSession &session, const QUrl &url, Access *access)
{
    return enterPath(session, documentPath(url), access);
}

CallResult DocumentGate::enterPath(const ClientSession &session, const QString &requested,
                                   Access *access)
{
    const CallResult located = locate(requested, &access->key);
    if (located.isFault())
        return located;
    access->rights = m_config.rightsFor(session.userName(), access->key);
    if (!access->rights.mayOpen()) {
        return CallResult::fault(CallResult::NoPermission,
                                 QStringLiteral("No permission to open %1").arg(access->key));
    }
    QString error;
    const int status = m_library.document(access->key, &access->pdf, &error);
    if (status != DocumentLibrary::Ok)
        return fromLibrary(status, access->key, error);
    access->pageCount = access->pdf->pageCount();
    access->readablePages = access->rights.readablePages(access->pageCount);
    return CallResult::success();
}

CallResult DocumentGate::locate(const QString &documentPath, QString *key) const
{
    *key = m_library.keyFor(documentPath);
    return key->isEmpty() ? fromLibrary(DocumentLibrary::NotFound, documentPath, QString())
                          : CallResult::success();
}

CallResult DocumentGate::checkReadable(const Access &access, int pageNumber)
{
    if (pageNumber < 1 || pageNumber > access.pageCount) {
        return CallResult::fault(CallResult::BadCall, QStringLiteral("Document %1 has no page %2")
                                                          .arg(access.key)
                                                          .arg(pageNumber));
    }
    if (pageNumber > access.readablePages) {
        return CallResult::fault(CallResult::NoPermission,
                                 QStringLiteral("Page %1 of %2 is beyond your read level")
                                     .arg(pageNumber)
                                     .arg(access.key));
    }
    return CallResult::success();
}

CallResult DocumentGate::checkReadable(const Access &access, const QList<int> &pageNumbers)
{
    for (int pageNumber : pageNumbers) {
        const CallResult readable = checkReadable(access, pageNumber);
        if (readable.isFault())
            return readable;
    }
    return CallResult::success();
}

CallResult DocumentGate::enterPage(const ClientSession &session, const QUrl &url, int pageNumber,
                                   Access *access)
{
    const CallResult entered = enter(session, url, access);
    return entered.isFault() ? entered : checkReadable(*access, pageNumber);
}

CallResult DocumentGate::textSearch(const Access &access, std::shared_ptr<TextSearch> *search)
{
    QString error;
    const int status = m_library.textSearch(access.key, search, &error);
    return status == DocumentLibrary::Ok ? CallResult::success() : fromLibrary(status, access.key, error);
}

CallResult DocumentGate::enterCall(const ClientSession &session, const QString &method,
                                   const QVariantList &arguments, Access *access)
{
    CallArguments args(method, arguments);
    QUrl url;
    if (!args.count(1) || !args.url(0, &url))
        return args.fault();
    return enter(session, url, access);
}
