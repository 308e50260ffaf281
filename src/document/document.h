#pragma once
// One document held on a document server, opened through one connection:
// its state, information and rights, page sizes, page PDFs, search and
// favourites, and every request that fetches them. GUI thread only.

#include "document/searchresult.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSharedPointer>
#include <QSizeF>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class Connection;
class PageAnalysis;
template <typename T>
class QFutureWatcher;
class RenderControl;
class QThreadPool;
class QTimer;
namespace Remoting {
class Request;
}

class Document : public QObject
{
    Q_OBJECT

public:
    enum State { Closed = 0, Opening = 1, Opened = 2 };
    Q_ENUM(State)

    Document(const QSharedPointer<Connection> &connection, const QUrl &url, QObject *parent = nullptr);
    ~Document() override;

    State state() const { return m_state; }
    QUrl url() const { return m_url; }
    QSharedPointer<Connection> connection() const { return m_connection; }

    uint pagesCount() const;
    QString title() const;
    QString author() const;
    uint readLevel() const;
    int readablePagesCount() const;
    bool isPageReadable(int pageNumber) const;
    bool printRight() const;
    bool printExRight() const;
    bool downloadRight() const;
    QStringList favourites() const;

    // (-1, -1) when no size is recorded for the page.
    QSizeF pageSize(quint32 pageNumber) const;
    // The resolution above which a render of a held page adds nothing (its
    // scan's own); 0 when there is no such bound or the page is not held.
    double nativeResolution(quint32 pageNumber) const;
    QByteArray page(quint32 pageNumber) const;
    bool hasPage(quint32 pageNumber) const;
    // True while a request for the page is on its way, or its PDF has
    // arrived and is being read (off the GUI thread) before it is held.
    bool isPageRequested(quint32 pageNumber) const;

    // Held page PDFs are kept up to this many bytes in all; beyond it the
    // least recently used unpinned pages are dropped and fetched again when
    // wanted. A scanned book would otherwise keep every page until closed.
    static constexpr qint64 DefaultPageCacheLimit = 256 * 1024 * 1024;
    void setPageCacheLimit(qint64 bytes);
    qint64 pageCacheLimit() const { return m_pageCacheLimit; }
    qint64 pageCacheBytes() const { return m_pageBytes; }
    // A pinned page is never dropped from the cache, nor is a background
    // request for it withdrawn, until it is unpinned as often as it was
    // pinned: for the page on screen and pages a print job waits for.
    void pinPage(quint32 pageNumber);
    void unpinPage(quint32 pageNumber);

    // Renders a held page on the global thread pool; returns at once. The
    // render stops early, with a null image, when control says so.
    QFuture<QImage> generateImage(quint32 pageNumber, double dpi, bool monochrome,
                                  const std::shared_ptr<RenderControl> &control = {}) const;
    // Where those renders run: a pool of its own that the program's end
    // does not wait for.
    static QThreadPool *backgroundRenders();

Q_SIGNALS:
    void stateChanged(Document::State state);
    void opened();
    void closed();
    void error(const QString &message);
    void serviceUnavailable();
    void corrupted();
    void openError();
    void readyPagesSizes();
    void readyPage(int pageNumber);
    void readySearch(const SearchResult &result);
    void readyWordRectangles(const QList<QRectF> &rectangles);
    void progress(int read, int total);
    // A downloaded document has been written to filename in full.
    void contentsSaved(const QString &filename);
    void favouritesRefreshed();
    void favouritesChanged();
    // A page request ended with a fault, at any priority: -1 and -2 (the
    // connection was lost) mean the page is asked again once the link is
    // back; any other code is the server's answer about the page, message
    // its text.
    void pageRequestFailed(int pageNumber, int code, const QString &message);

public Q_SLOTS:
    void open();
    void close();
    void registerPageView(int pageNumber);
    void registerPagePrint(int pageNumber);
    // A printed page whose record waits until the print scheduler reports
    // the job heldJob completed (the connection's releaseRegistrations).
    void registerHeldPagePrint(int pageNumber, int heldJob);
    void registerHeldDocumentPrint(int heldJob);
    void registerDocumentOpen(bool succeeded);
    void registerDocumentOpen();
    void registerDocumentPrint(bool succeeded);
    void registerDocumentPrint();
    void saveContents(const QString &filename);
    void refreshFavourites();
    void addToFavourites(const QSet<int> &pages);
    void removeFromFavourites(const QSet<int> &pages);
    void replaceFavourites(const QSet<int> &pages);
    void sendOpenRequest();
    void sendPagesSizesRequest();
    void sendPageRequest(quint32 pageNumber);
    void sendBackgroundPageRequest(quint32 pageNumber);
    void sendSearchRequest(const QString &word);
    void sendRectanglesRequest(quint32 pageNumber, const QString &word);
    void cancelPageRequest(quint32 pageNumber, bool highPriority);

protected Q_SLOTS:
    void sendPageRequest(quint32 pageNumber, bool highPriority);
    void handleFailure(Remoting::Request *request);
    void processDocumentInformation(Remoting::Request *request);
    void processPagesSizes(Remoting::Request *request);
    void processPage(Remoting::Request *request);
    void processSearchResult(Remoting::Request *request);
    void processRectangles(Remoting::Request *request);
    void processContents(Remoting::Request *request);
    void processFavourites(Remoting::Request *request);
    // The link is back after a drop: asks again for what is still wanted.
    void askAgain();
    void askAgainIfLinkStands();

private:
    Remoting::Request *createRequest(const QString &object, const QString &method);
    void setState(State state);
    void setProgressRequest(Remoting::Request *request);
    QVariantMap rights() const;
    QUrl urlWith(const QString &action) const;
    void sendPageAccess(const QString &action, int pageNumber, int heldJob = 0);
    void sendDocumentAccess(const QString &action, bool succeeded, int heldJob = 0);
    // "setFavourites" (replace) carries a third argument and is not
    // foreground; adding and removing are.
    void sendFavouritesChange(const QString &method, const QStringList &pages, bool replace);
    void storePage(quint32 pageNumber, const QByteArray &bytes);
    // The page's bytes have been read: it is held and announced.
    void pageAnalysed(quint32 pageNumber, const QByteArray &bytes, QFutureWatcher<PageAnalysis> *watcher);
    void touchPage(quint32 pageNumber) const;
    void trimPages(quint32 keep);

    State m_state = Closed;
    QSharedPointer<Connection> m_connection;
    QUrl m_url;
    QPointer<Remoting::Request> m_progressRequest;
    QVariantMap m_information;
    QMap<quint32, QSizeF> m_pageSizes;
    QHash<quint32, double> m_nativeDpi;
    // Pages arrived and being read, each by its watcher.
    QHash<quint32, QFutureWatcher<PageAnalysis> *> m_analysing;
    QMap<quint32, QByteArray> m_pages;
    // Held pages, least recently used first.
    mutable QList<quint32> m_pageUse;
    QHash<quint32, int> m_pins;
    qint64 m_pageBytes = 0;
    qint64 m_pageCacheLimit = DefaultPageCacheLimit;
    QMap<quint32, QPointer<Remoting::Request>> m_pageRequests;
    QPointer<Remoting::Request> m_pagesSizesRequest;
    QPointer<Remoting::Request> m_searchRequest;
    QPointer<Remoting::Request> m_rectanglesRequest;
    // Wanted when the connection was lost: page to its priority, the search
    // word, whether the page sizes never came.
    QMap<quint32, bool> m_lostPages;
    QString m_lostSearch;
    bool m_lostPagesSizes = false;
    bool m_askAgainQueued = false;
    QTimer *m_openTimer;
};
