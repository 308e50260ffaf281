#include "document/document.h"

#include "connection/connection.h"
#include "connection/registrar.h"
#include "document/pageanalysis.h"
#include "document/pagerenderer.h"
#include "document/rendercontrol.h"
#include "document/rendercap.h"
#include "remoting/channelpool.h"
#include "remoting/fault.h"
#include "remoting/request.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrlQuery>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

using Remoting::Request;

namespace {

const QString DocumentService = QStringLiteral("Document");
const QString BasketService = QStringLiteral("Basket");

QStringList pageStrings(const QSet<int> &pages)
{
    QStringList strings;
    strings.reserve(pages.size());
    for (int page : pages)
        strings.append(QString::number(page));
    return strings;
}

// Servers send numbers in whatever type they like and sometimes nonsense;
// every count the views turn into rows, pixels or loops is kept sane here.
constexpr double MaxPagesCount = 100000;

uint boundedNumber(const QVariant &value, double high)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number) || number <= 0)
        return 0;
    return uint(std::min(number, high));
}

} // namespace

Document::Document(const QSharedPointer<Connection> &connection, const QUrl &url, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_url(url)
    , m_openTimer(new QTimer(this))
{
    SearchResult::registerType();
    // The open request leaves from the event loop, after the caller of
    // open() has connected to the signals; a close() before then stops it.
    m_openTimer->setSingleShot(true);
    m_openTimer->setInterval(0);
    connect(m_openTimer, &QTimer::timeout, this, &Document::sendOpenRequest);
    if (m_connection)
        connect(m_connection.data(), &Connection::reconnected, this, &Document::askAgain);
}

Document::~Document()
{
    if (m_connection)
        m_connection->removeOpenDocument(this);
}

// ---- information and rights -------------------------------------------------

uint Document::pagesCount() const
{
    return boundedNumber(m_information.value(QStringLiteral("pagesCount")), MaxPagesCount);
}

QString Document::title() const
{
    return m_information.value(QStringLiteral("title")).toString();
}

QString Document::author() const
{
    return m_information.value(QStringLiteral("author")).toString();
}

QVariantMap Document::rights() const
{
    return m_information.value(QStringLiteral("rights")).toMap();
}

uint Document::readLevel() const
{
    return boundedNumber(rights().value(QStringLiteral("readLevel")), 100);
}

int Document::readablePagesCount() const
{
    return int(std::ceil(pagesCount() * (readLevel() / 100.0)));
}

bool Document::isPageReadable(int pageNumber) const
{
    return pageNumber >= 1 && readablePagesCount() >= pageNumber;
}

bool Document::printRight() const
{
    return rights().value(QStringLiteral("printRight")).toBool();
}

bool Document::printExRight() const
{
    return rights().value(QStringLiteral("printExRight")).toBool();
}

bool Document::downloadRight() const
{
    return rights().value(QStringLiteral("downloadRight")).toBool();
}

QStringList Document::favourites() const
{
    return m_information.value(QStringLiteral("favourites")).toStringList();
}

// ---- pages and images ---------------------------------------------------------

QSizeF Document::pageSize(quint32 pageNumber) const
{
    return m_pageSizes.value(pageNumber, QSizeF(-1, -1));
}

QByteArray Document::page(quint32 pageNumber) const
{
    touchPage(pageNumber);
    return m_pages.value(pageNumber);
}

bool Document::hasPage(quint32 pageNumber) const
{
    return !m_pages.value(pageNumber).isEmpty();
}

double Document::nativeResolution(quint32 pageNumber) const
{
    return hasPage(pageNumber) ? m_nativeDpi.value(pageNumber) : 0;
}

bool Document::isPageRequested(quint32 pageNumber) const
{
    return !m_pageRequests.value(pageNumber).isNull() || m_lostPages.contains(pageNumber)
        || m_analysing.contains(pageNumber);
}

void Document::setPageCacheLimit(qint64 bytes)
{
    m_pageCacheLimit = std::max<qint64>(0, bytes);
    trimPages(0);
}

void Document::pinPage(quint32 pageNumber)
{
    ++m_pins[pageNumber];
}

void Document::unpinPage(quint32 pageNumber)
{
    const auto pin = m_pins.find(pageNumber);
    if (pin == m_pins.end())
        return;
    if (--pin.value() <= 0)
        m_pins.erase(pin);
    trimPages(0);
}

void Document::touchPage(quint32 pageNumber) const
{
    if (!m_pages.contains(pageNumber) || (!m_pageUse.isEmpty() && m_pageUse.constLast() == pageNumber))
        return;
    m_pageUse.removeOne(pageNumber);
    m_pageUse.append(pageNumber);
}

void Document::storePage(quint32 pageNumber, const QByteArray &bytes)
{
    m_pageBytes -= m_pages.value(pageNumber).size();
    m_pages.insert(pageNumber, bytes);
    m_pageBytes += bytes.size();
    touchPage(pageNumber);
    trimPages(pageNumber);
}

// Drops the least recently used pages until the cache fits its limit; the
// page keep (just arrived, about to be announced) and pinned pages stay even
// when they alone exceed it.
void Document::trimPages(quint32 keep)
{
    for (auto it = m_pageUse.begin(); m_pageBytes > m_pageCacheLimit && it != m_pageUse.end();) {
        const quint32 pageNumber = *it;
        if (pageNumber == keep || m_pins.contains(pageNumber)) {
            ++it;
            continue;
        }
        m_pageBytes -= m_pages.take(pageNumber).size();
        it = m_pageUse.erase(it);
    }
}

QThreadPool *Document::backgroundRenders()
{
    // Never destroyed: destroying a pool joins its threads, and a thumbnail
    // of a page that cannot stop drawing would hold the program's exit (the
    // global pool is joined when the application object goes).
    static QThreadPool *pool = [] {
        auto *threads = new QThreadPool;
        threads->setObjectName(QStringLiteral("backgroundRenders"));
        threads->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        RenderControl::drainAtExit(threads);
        return threads;
    }();
    return pool;
}

QFuture<QImage> Document::generateImage(quint32 pageNumber, double dpi, bool monochrome,
                                        const std::shared_ptr<RenderControl> &control) const
{
    touchPage(pageNumber);
    // The worker gets its own shared copy of the bytes and never sees the
    // document, which lives on the GUI thread.
    return QtConcurrent::run(backgroundRenders(), &PageRenderer::generateImageControlled,
                             m_pages.value(pageNumber), dpi, monochrome, control);
}

// ---- requests -----------------------------------------------------------------

Request *Document::createRequest(const QString &object, const QString &method)
{
    auto *request = new Request(this);
    request->setService(object);
    request->setMethod(method);
    connect(this, &Document::closed, request, &Request::cancel);
    connect(request, qOverload<>(&Request::finished), request, &QObject::deleteLater);
    connect(request, qOverload<>(&Request::cancelled), request, &QObject::deleteLater);
    connect(request, qOverload<Request *>(&Request::failed), this, &Document::handleFailure);
    return request;
}

void Document::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    // An open document keeps its connection trying to come back after a drop.
    if (m_connection) {
        if (m_state == Opened)
            m_connection->addOpenDocument(this);
        else if (m_state == Closed)
            m_connection->removeOpenDocument(this);
    }
    Q_EMIT stateChanged(state);
    if (m_state == Opened)
        Q_EMIT opened();
    else if (m_state == Closed)
        Q_EMIT closed();
}

void Document::open()
{
    if (m_state != Closed || !m_url.isValid())
        return;
    setState(Opening);
    m_openTimer->start();
}

void Document::sendOpenRequest()
{
    // The open itself is never counted as an access; the viewer registers it
    // separately once the reader actually sees the document.
    QUrl url = m_url;
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("register"));
    query.addQueryItem(QStringLiteral("register"), QStringLiteral("false"));
    url.setQuery(query);

    Request *request = createRequest(DocumentService, QStringLiteral("open"));
    request->addParameter(url);
    request->setForeground(true);
    connect(request, qOverload<Request *>(&Request::succeeded), this, &Document::processDocumentInformation);
    connect(request, qOverload<>(&Request::failed), this, &Document::openError);
    connect(request, qOverload<>(&Request::failed), this, &Document::close);
    connect(request, qOverload<>(&Request::cancelled), this, &Document::close);
    m_connection->sendRequest(request);
}

void Document::processDocumentInformation(Request *request)
{
    m_information = request->result().toMap();
    setState(Opened);
}

void Document::close()
{
    m_openTimer->stop();
    m_information.clear();
    m_pages.clear();
    m_pageUse.clear();
    m_pageBytes = 0;
    m_pageSizes.clear();
    m_nativeDpi.clear();
    // Pages still being read are forgotten; their readers end unseen.
    for (QFutureWatcher<PageAnalysis> *watcher : std::as_const(m_analysing)) {
        watcher->disconnect(this);
        watcher->deleteLater();
    }
    m_analysing.clear();
    m_pageRequests.clear();
    m_lostPages.clear();
    m_lostSearch.clear();
    m_lostPagesSizes = false;
    // closed() cancels every request of this document that is still alive.
    setState(Closed);
}

void Document::handleFailure(Request *request)
{
    const Remoting::Fault fault = request->fault();
    // The login gone (301) loses the request like a drop does; it is asked
    // again once the connection has logged in anew.
    const bool loginGone = fault.code() == Remoting::Fault::NotLoggedIn;
    const bool lost = Remoting::Fault::isLinkFailure(fault.code()) || loginGone;
    const QString method = request->method();
    if (method == QLatin1String("getPage")) {
        const quint32 pageNumber = request->parameters().value(1).toUInt();
        // Only a request still wanted is asked again: one withdrawn or
        // replaced meanwhile is not.
        if (lost && m_pageRequests.value(pageNumber) == request) {
            m_pageRequests.remove(pageNumber);
            m_lostPages.insert(pageNumber, request->isUrgent());
        }
        Q_EMIT pageRequestFailed(int(pageNumber), fault.code(), fault.message());
    } else if (lost && method == QLatin1String("search") && m_searchRequest == request) {
        m_lostSearch = request->parameters().value(1).toString();
    } else if (lost && method == QLatin1String("getPagesSizes")) {
        m_lostPagesSizes = true;
    }
    if (loginGone && m_connection)
        m_connection->loseLogin();
    else if (lost)
        askAgainIfLinkStands();
    if (fault.code() == Remoting::Fault::ServiceUnavailable)
        Q_EMIT serviceUnavailable();
    else if (fault.code() == Remoting::Fault::DocumentCorrupted)
        Q_EMIT corrupted();
    if (!request->isForeground())
        return;

    QString text;
    switch (fault.code()) {
    case Remoting::Fault::AccessDenied:
        text = QStringLiteral("%1\r\n%2").arg(tr("Authorization failed"),
                                              tr("You have no permission to open this document."));
        break;
    case Remoting::Fault::ServiceUnavailable:
        text = tr("Document server is temporarily unavailable. Please, try again in a minute.");
        break;
    case Remoting::Fault::AddressNotAllowed:
        text = QStringLiteral("%1\r\n%2").arg(tr("Authorization failed"),
                                              tr("You cannot open this document from your network address."));
        break;
    case Remoting::Fault::DocumentNotFound:
        text = tr("Document is not found on the server.");
        break;
    case Remoting::Fault::DocumentCorrupted:
        text = tr("Document is corrupted.");
        break;
    case 1003:
    case Remoting::ChannelPool::UnreadableAnswer:
        text = fault.message();
        break;
    default:
        // Transport and login faults are the connection's to report.
        return;
    }
    Q_EMIT error(text);
}

// ---- access registration ------------------------------------------------------

QUrl Document::urlWith(const QString &action) const
{
    QUrl url = m_url;
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("action"), action);
    url.setQuery(query);
    return url;
}

// Registrations belong to the connection, not to this document: closing the
// document right after a page was shown must not withdraw its record.
void Document::sendPageAccess(const QString &action, int pageNumber, int heldJob)
{
    Registration registration;
    registration.method = QStringLiteral("registerPageAccess");
    registration.parameters = {urlWith(action), quint32(pageNumber), true};
    registration.document = m_url;
    registration.action = action;
    registration.page = pageNumber;
    registration.heldJob = heldJob;
    registration.time = QDateTime::currentDateTime();
    m_connection->registerAccess(registration);
}

void Document::sendDocumentAccess(const QString &action, bool succeeded, int heldJob)
{
    Registration registration;
    registration.method = QStringLiteral("registerDocumentAccess");
    registration.parameters = {urlWith(action), succeeded};
    registration.document = m_url;
    registration.action = action;
    registration.succeeded = succeeded;
    registration.heldJob = heldJob;
    registration.time = QDateTime::currentDateTime();
    m_connection->registerAccess(registration);
}

void Document::registerPageView(int pageNumber)
{
    sendPageAccess(QStringLiteral("view"), pageNumber);
}

void Document::registerPagePrint(int pageNumber)
{
    sendPageAccess(QStringLiteral("print"), pageNumber);
}

void Document::registerHeldPagePrint(int pageNumber, int heldJob)
{
    sendPageAccess(QStringLiteral("print"), pageNumber, heldJob);
}

void Document::registerHeldDocumentPrint(int heldJob)
{
    sendDocumentAccess(QStringLiteral("print"), true, heldJob);
}

void Document::registerDocumentOpen(bool succeeded)
{
    sendDocumentAccess(QStringLiteral("open"), succeeded);
}

void Document::registerDocumentOpen()
{
    registerDocumentOpen(true);
}

void Document::registerDocumentPrint(bool succeeded)
{
    sendDocumentAccess(QStringLiteral("print"), succeeded);
}

void Document::registerDocumentPrint()
{
    registerDocumentPrint(true);
}

// ---- page sizes, pages, contents ----------------------------------------------

void Document::sendPagesSizesRequest()
{
    if (m_pagesSizesRequest)
        return;
    Request *request = createRequest(DocumentService, QStringLiteral("getPagesSizes"));
    m_pagesSizesRequest = request;
    request->addParameter(m_url);
    connect(request, qOverload<Request *>(&Request::succeeded), this, &Document::processPagesSizes);
    connect(request, qOverload<>(&Request::cancelled), this, [this] {
        if (m_state == Opened) {
            m_lostPagesSizes = true;
            askAgainIfLinkStands();
        }
    });
    m_connection->sendRequest(request);
}

void Document::processPagesSizes(Request *request)
{
    // An element that is not a size reads as (-1, -1), the "no size" mark.
    const QVariantList sizes = request->result().toList();
    const qsizetype count = std::min<qsizetype>(sizes.size(), qsizetype(MaxPagesCount));
    for (qsizetype i = 0; i < count; ++i)
        m_pageSizes.insert(quint32(i + 1), RenderCap::saneSize(sizes.at(i).toSizeF()));
    Q_EMIT readyPagesSizes();
}

void Document::sendPageRequest(quint32 pageNumber)
{
    sendPageRequest(pageNumber, true);
}

void Document::sendBackgroundPageRequest(quint32 pageNumber)
{
    sendPageRequest(pageNumber, false);
}

void Document::sendPageRequest(quint32 pageNumber, bool highPriority)
{
    // An empty answer is no page: asking again may bring it.
    if (hasPage(pageNumber) || m_analysing.contains(pageNumber))
        return;
    // Asked now: no longer waiting for the link; the priority it was lost
    // at is kept.
    if (m_lostPages.contains(pageNumber))
        highPriority = m_lostPages.take(pageNumber) || highPriority;
    if (Request *outstanding = m_pageRequests.value(pageNumber)) {
        // A page the reader now waits for overtakes the background traffic:
        // handing the queued request over again with "urgent" set moves it
        // to the urgent queue without sending it twice. A request never
        // loses priority.
        if (highPriority && !outstanding->isUrgent()) {
            setProgressRequest(outstanding);
            outstanding->setUrgent(true);
            outstanding->setForeground(true);
            m_connection->sendRequest(outstanding);
        }
        return;
    }

    Request *request = createRequest(DocumentService, QStringLiteral("getPage"));
    m_pageRequests.insert(pageNumber, request);
    request->addParameter(m_url);
    request->addParameter(pageNumber);
    connect(request, qOverload<Request *>(&Request::succeeded), this, &Document::processPage);
    // Cancelled while still wanted (this document forgets a request before
    // it withdraws it): the connection gave up its waiting requests as the
    // link fell. Without this the page would be neither asked nor waited
    // for, and the reader would wait for it for ever.
    connect(request, qOverload<>(&Request::cancelled), this, [this, request, pageNumber] {
        if (m_state == Opened && m_pageRequests.value(pageNumber) == request) {
            m_pageRequests.remove(pageNumber);
            m_lostPages.insert(pageNumber, m_lostPages.value(pageNumber) || request->isUrgent());
            askAgainIfLinkStands();
        }
    });
    if (highPriority)
        setProgressRequest(request);
    request->setUrgent(highPriority);
    request->setForeground(highPriority);
    m_connection->sendRequest(request);
}

void Document::setProgressRequest(Request *request)
{
    // Only the latest page the reader waits for reports its download.
    if (m_progressRequest)
        disconnect(m_progressRequest, &Request::progress, nullptr, nullptr);
    m_progressRequest = request;
    connect(request, &Request::progress, this, &Document::progress);
}

void Document::processPage(Request *request)
{
    const quint32 pageNumber = request->parameters().value(1).toUInt();
    const QByteArray bytes = request->result().toByteArray();
    m_pageRequests.remove(pageNumber);
    // A second answer for a page already being read adds nothing.
    if (m_analysing.contains(pageNumber))
        return;
    if (bytes.isEmpty()) {
        storePage(pageNumber, bytes);
        m_pageSizes.insert(pageNumber, QSizeF(-1, -1));
        Q_EMIT readyPage(int(pageNumber));
        return;
    }
    // The page's own size wins over what the size list said: the view
    // decides from it whether to render the page whole or in tiles. Both it
    // and the scan's resolution come from parsing what the server sent,
    // which happens on a worker; the page is held and announced once that
    // is done, and counts as requested until then.
    auto *watcher = new QFutureWatcher<PageAnalysis>(this);
    m_analysing.insert(pageNumber, watcher);
    connect(watcher, &QFutureWatcher<PageAnalysis>::finished, this,
            [this, pageNumber, bytes, watcher] { pageAnalysed(pageNumber, bytes, watcher); });
    watcher->setFuture(PageAnalysis::start(bytes));
}

void Document::pageAnalysed(quint32 pageNumber, const QByteArray &bytes, QFutureWatcher<PageAnalysis> *watcher)
{
    watcher->deleteLater();
    if (m_analysing.value(pageNumber) != watcher)
        return;
    m_analysing.remove(pageNumber);
    const PageAnalysis analysis = watcher->result();
    storePage(pageNumber, bytes);
    m_pageSizes.insert(pageNumber, analysis.size);
    m_nativeDpi.insert(pageNumber, analysis.nativeDpi);
    Q_EMIT readyPage(int(pageNumber));
}

void Document::cancelPageRequest(quint32 pageNumber, bool highPriority)
{
    const auto lost = m_lostPages.constFind(pageNumber);
    if (lost != m_lostPages.constEnd() && (highPriority || (!lost.value() && !m_pins.contains(pageNumber)))) {
        m_lostPages.remove(pageNumber);
        return;
    }
    Request *request = m_pageRequests.value(pageNumber);
    if (!request)
        return;
    // A thumbnail scrolling away must not withdraw the page under the
    // reader's eyes.
    if (!highPriority && request->isUrgent())
        return;
    // Nor may it withdraw a page a print job or the view has pinned.
    if (!highPriority && m_pins.contains(pageNumber))
        return;
    // Forgotten at once, not when the deferred deletion runs, so that asking
    // for the page again right away sends a fresh request.
    m_pageRequests.remove(pageNumber);
    request->cancel();
}

void Document::saveContents(const QString &filename)
{
    Request *request = createRequest(DocumentService, QStringLiteral("getContents"));
    request->addParameter(m_url);
    connect(request, qOverload<Request *>(&Request::succeeded), this, &Document::processContents);
    connect(request, &Request::progress, this, &Document::progress);
    request->setProperty("filename", filename);
    request->setForeground(true);
    // The whole document, which the reader asked for, may be far larger
    // than any page.
    request->setLargeAnswerExpected(true);
    m_connection->sendRequest(request);
}

void Document::processContents(Request *request)
{
    const QString filename = request->property("filename").toString();
    // Written aside and put in place only when complete: a full disk leaves
    // no truncated PDF behind that looks like the document.
    QSaveFile file(filename);
    const QByteArray bytes = request->result().toByteArray();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        Q_EMIT error(tr("The document could not be saved to %1: %2").arg(filename, file.errorString()));
        return;
    }
    Q_EMIT contentsSaved(filename);
}

// ---- search -------------------------------------------------------------------

void Document::sendSearchRequest(const QString &word)
{
    // At most one search is outstanding, so a late answer to an older word
    // never replaces the newer result.
    if (m_searchRequest)
        m_searchRequest->cancel();
    Request *request = createRequest(DocumentService, QStringLiteral("search"));
    m_searchRequest = request;
    connect(request, qOverload<Request *>(&Request::succeeded), this, &Document::processSearchResult);
    request->addParameter(m_url);
    request->addParameter(word);
    request->setUrgent(true);
    request->setForeground(true);
    m_connection->sendRequest(request);
}

void Document::processSearchResult(Request *request)
{
    const QVariant result = request->result();
    Q_EMIT readySearch(result.metaType() == QMetaType::fromType<SearchResult>() ? result.value<SearchResult>()
                                                                                  : SearchResult());
}

void Document::sendRectanglesRequest(quint32 pageNumber, const QString &word)
{
    if (m_rectanglesRequest)
        m_rectanglesRequest->cancel();
    Request *request = createRequest(DocumentService, QStringLiteral("getRectangles"));
    m_rectanglesRequest = request;
    connect(request, qOverload<Request *>(&Request::succeeded), this, &Document::processRectangles);
    request->addParameter(m_url);
    request->addParameter(pageNumber);
    request->addParameter(word);
    request->setUrgent(true);
    m_connection->sendRequest(request);
}

void Document::processRectangles(Request *request)
{
    QList<QRectF> rectangles;
    const QVariantList list = request->result().toList();
    rectangles.reserve(list.size());
    for (const QVariant &element : list)
        rectangles.append(element.toRectF());
    Q_EMIT readyWordRectangles(rectangles);
}

// ---- favourites ---------------------------------------------------------------

void Document::refreshFavourites()
{
    Request *request = createRequest(BasketService, QStringLiteral("getFavourites"));
    request->addParameter(m_url);
    connect(request, qOverload<Request *>(&Request::succeeded), this, &Document::processFavourites);
    m_connection->sendRequest(request);
}

void Document::askAgainIfLinkStands()
{
    // Lost twice while another channel carries on: the link stands, so no
    // reconnection will bring the request back; it is asked again at once.
    // Otherwise the connection's reconnected() asks it.
    if (!m_connection || !m_connection->isEstablished() || m_askAgainQueued)
        return;
    m_askAgainQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_askAgainQueued = false;
        if (m_connection && m_connection->isEstablished())
            askAgain();
    });
}

void Document::askAgain()
{
    if (m_state != Opened)
        return;
    if (std::exchange(m_lostPagesSizes, false) && m_pageSizes.isEmpty())
        sendPagesSizesRequest();
    // The pages the reader waits for first: they go to the urgent queue.
    const QMap<quint32, bool> lost = std::exchange(m_lostPages, {});
    for (auto it = lost.cbegin(); it != lost.cend(); ++it) {
        if (it.value())
            sendPageRequest(it.key(), true);
    }
    for (auto it = lost.cbegin(); it != lost.cend(); ++it) {
        if (!it.value())
            sendPageRequest(it.key(), false);
    }
    const QString word = std::exchange(m_lostSearch, QString());
    if (!word.isEmpty())
        sendSearchRequest(word);
}

void Document::processFavourites(Request *request)
{
    m_information.insert(QStringLiteral("favourites"), request->result());
    Q_EMIT favouritesRefreshed();
}

void Document::sendFavouritesChange(const QString &method, const QStringList &pages, bool replace)
{
    Request *request = createRequest(BasketService, method);
    request->addParameter(m_url);
    request->addParameter(pages);
    request->setUrgent(true);
    if (replace)
        request->addParameter(true);
    else
        request->setForeground(true);
    connect(request, qOverload<>(&Request::succeeded), this, &Document::favouritesChanged);
    m_connection->sendRequest(request);
}

void Document::addToFavourites(const QSet<int> &pages)
{
    const QStringList strings = pageStrings(pages);
    sendFavouritesChange(QStringLiteral("addToFavourites"), strings, false);
    // The held list changes before the server confirms; favouritesChanged()
    // waits for the confirmation.
    m_information.insert(QStringLiteral("favourites"), favourites() + strings);
}

void Document::removeFromFavourites(const QSet<int> &pages)
{
    const QStringList strings = pageStrings(pages);
    sendFavouritesChange(QStringLiteral("removeFromFavourites"), strings, false);
    QStringList held = favourites();
    for (const QString &page : strings)
        held.removeAll(page);
    m_information.insert(QStringLiteral("favourites"), held);
}

void Document::replaceFavourites(const QSet<int> &pages)
{
    const QStringList strings = pageStrings(pages);
    sendFavouritesChange(QStringLiteral("setFavourites"), strings, true);
    m_information.insert(QStringLiteral("favourites"), strings);
}
