#pragma once
// The one way into a document for the services: resolves the document URL
// of a request to a file inside the documents folder, works out the reader's
// rights on it and refuses what they do not allow. The server trusts none of
// what the viewer decided on its side.

#include "docserver/callresult.h"
#include "docserver/documentrights.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>

class ClientSession;
class DocServerConfig;
class DocumentLibrary;
class PdfDocument;
class QUrl;
class TextSearch;

class DocumentGate
{
public:
    struct Access {
        QString key; // the path below the documents folder, with a leading "/"
        DocumentRights rights;
        std::shared_ptr<PdfDocument> pdf;
        int pageCount = 0;
        int readablePages = 0;
    };

    DocumentGate(const DocServerConfig &config, DocumentLibrary &library);

    // Not found (1001) for paths that do not name a PDF file inside the
    // folder, no permission (302) for a reader without access, corrupted
    // (1002) for a file that cannot be parsed. On success fills *access.
    CallResult enter(const ClientSession &session, const QUrl &url, Access *access);
    CallResult enterPath(const ClientSession &session, const QString &documentPath, Access *access);
    // Only finds the document, for calls that need no right on it: its key
    // in *key, or not found (1001).
    CallResult locate(const QString &documentPath, QString *key) const;
    // For calls whose one argument is the document URL: checks the
    // arguments, then enters.
    CallResult enterCall(const ClientSession &session, const QString &method,
                         const QVariantList &arguments, Access *access);
    // enter, then checkReadable for one page.
    CallResult enterPage(const ClientSession &session, const QUrl &url, int pageNumber, Access *access);
    // 1003 for a page the document does not have, 302 for one beyond the
    // reader's read level.
    static CallResult checkReadable(const Access &access, int pageNumber);
    static CallResult checkReadable(const Access &access, const QList<int> &pageNumbers);
    // The document's text search, loaded on first use.
    CallResult textSearch(const Access &access, std::shared_ptr<TextSearch> *search);
    static CallResult fromLibrary(int status, const QString &key, const QString &error);

    // Only the path of a document URL names the document; host, login and
    // query items are the viewer's business.
    static QString documentPath(const QUrl &url);

    DocumentLibrary &library() { return m_library; }

private:
    const DocServerConfig &m_config;
    DocumentLibrary &m_library;
};
