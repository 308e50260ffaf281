#include "remoting/channelpool.h"

#include "remoting/protocol.h"
#include "remoting/request.h"
#include "remoting/requestmessage.h"
#include "remoting/sessionmessage.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUuid>

#if defined(Q_OS_UNIX)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace Remoting {

namespace {

// The fault of a request whose channel was lost twice, or lost with no
// channel left; the socket's own text (often just "Unknown error" after an
// abort) is added only where it says more.
QString lostConnectionText(const QTcpSocket *socket)
{
    const QString lost = QStringLiteral("The connection to the server was lost.");
    if (!socket || socket->error() == QAbstractSocket::UnknownSocketError)
        return lost;
    return QStringLiteral("%1 (%2)").arg(lost, socket->errorString());
}

} // namespace

ChannelPool::ChannelPool(QObject *parent)
    : QObject(parent)
    , m_sessionId(QUuid::createUuid().toString(QUuid::WithBraces))
{
    // Through the event loop: each turn dispatches at most one request, and
    // no signal handler re-enters the dispatcher.
    connect(this, &ChannelPool::changed, this, &ChannelPool::processRequestsQueue,
            Qt::QueuedConnection);
}

ChannelPool::~ChannelPool()
{
    // The sockets die with the pool; their last state changes must not reach
    // a pool that is half gone.
    for (QTcpSocket *socket : std::as_const(m_sockets))
        socket->disconnect(this);
}

void ChannelPool::sendRequest(Request *request)
{
    sendRequest(request, false);
}

void ChannelPool::sendRequest(Request *request, bool urgent)
{
    if (!request)
        return;
    if (urgent && m_idsByRequest.contains(request)) {
        const int id = m_idsByRequest.value(request);
        if (m_normalQueue.removeOne(id))
            m_urgentQueue.append(id);
        return;
    }

    const int id = m_nextId++;
    if (request->id() <= 0)
        request->setId(id);
    m_requestsById.insert(id, request);
    m_idsByRequest.insert(request, id);
    auto forget = [this, id] { forgetRequest(id); };
    m_requestConnections.insert(id, {
        connect(request, qOverload<>(&Request::cancelled), this, forget),
        connect(request, qOverload<>(&Request::finished), this, forget),
        connect(request, &QObject::destroyed, this, forget),
    });

    (urgent ? m_urgentQueue : m_normalQueue).append(id);
    emit changed();
}

void ChannelPool::setMaxAnswerLength(qint64 bytes)
{
    m_maxAnswerLength = bytes;
    for (Protocol *protocol : std::as_const(m_protocols))
        protocol->setMaxFrameLength(bytes);
}

void ChannelPool::setMaxChannelCount(int count)
{
    // No channel at all would leave every request queued for ever.
    m_maxChannelCount = qMax(1, count);
}

void ChannelPool::close()
{
    const QList<int> queued = m_retryQueue + m_urgentQueue + m_normalQueue;
    for (int id : queued)
        forgetRequest(id);
    const QList<QTcpSocket *> sockets = m_sockets;
    for (QTcpSocket *socket : sockets)
        socket->abort();
}

QList<Request *> ChannelPool::pendingRequests() const
{
    return m_idsByRequest.keys();
}

bool ChannelPool::isLive() const
{
    return !m_connectedChannels.isEmpty() || !m_connectingChannels.isEmpty();
}

void ChannelPool::processRequestsQueue()
{
    if (m_retryQueue.isEmpty() && m_urgentQueue.isEmpty() && m_normalQueue.isEmpty())
        return;
    if (m_idleChannels.isEmpty()) {
        openChannel();
        return;
    }
    const int channel = m_idleChannels.takeFirst();
    QList<int> &queue = !m_retryQueue.isEmpty() ? m_retryQueue
                      : !m_urgentQueue.isEmpty() ? m_urgentQueue
                                                 : m_normalQueue;
    const int id = queue.takeFirst();
    emit changed();
    writeRequest(channel, id);
}

void ChannelPool::openChannel()
{
    // One channel connects at a time.
    if (!m_connectingChannels.isEmpty())
        return;
    if (m_unconnectedChannels.isEmpty() && m_connectedChannels.size() < m_maxChannelCount)
        createChannel();
    if (!m_unconnectedChannels.isEmpty()) {
        QTcpSocket *socket = m_sockets.at(m_unconnectedChannels.first());
        socket->connectToHost(m_url.host(), quint16(m_url.port()), QIODevice::ReadWrite);
    }
}

void ChannelPool::createChannel()
{
    const int channel = m_sockets.size();
    m_unconnectedChannels.append(channel);
    auto *socket = new QTcpSocket(this);
    socket->setProxy(m_proxy);
    // The socket takes in no more than the protocol reads in one turn: a
    // large answer then arrives in slices instead of in one long copy.
    socket->setReadBufferSize(Protocol::ReadSlice);
    auto *protocol = new Protocol(socket, socket);
    protocol->setMaxFrameLength(m_maxAnswerLength);
    m_sockets.append(socket);
    m_protocols.append(protocol);

    // Each request is one small frame followed by a wait for its answer:
    // Nagle's algorithm would hold a frame back for the previous one's
    // acknowledgement, which the server delays.
    connect(socket, &QAbstractSocket::connected, socket, [socket] {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        applyKeepAlive(socket, KeepAlive());
    });
    // The channel's clock goes with its socket.
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    m_channelTimers.append(timer);
    connect(timer, &QTimer::timeout, this, [this, channel] {
        if (m_busyChannels.contains(channel))
            finishRequestDueToTimeout(channel, m_busyChannels.value(channel));
    });
    // Any byte of an answer shows the server is at it: a large page on a
    // slow link is never cut while it arrives.
    connect(socket, &QIODevice::readyRead, this, [this, channel] { restartTimeLimit(channel); });
    connect(socket, &QAbstractSocket::connected, this, [this, channel] { sendSessionMessage(channel); });
    connect(socket, &QAbstractSocket::connected, this, &ChannelPool::changed);
    connect(socket, &QAbstractSocket::stateChanged, this,
            [this, channel](QAbstractSocket::SocketState state) { handleSocketState(channel, state); });
    connect(socket, &QAbstractSocket::errorOccurred, this, &ChannelPool::socketError);
    connect(protocol, &Protocol::downloadProgress, this, &ChannelPool::forwardDownloadProgress);
    connect(protocol, &Protocol::responseReceived, this, &ChannelPool::processResponseMessage);
    connect(protocol, &Protocol::undecodableReceived, this, &ChannelPool::processUndecodableResponse);
}

void ChannelPool::writeRequest(int channel, int id)
{
    Request *request = m_requestsById.value(id);
    if (!request)
        return;
    m_busyChannels.insert(channel, id);
    const RequestMessage message(request->service(), request->method(), request->parameters());
    // One request per channel: the channel's limit is its request's.
    m_protocols.at(channel)->setMaxFrameLength(request->isLargeAnswerExpected() ? 0 : m_maxAnswerLength);

    restartTimeLimit(channel);

    m_protocols.at(channel)->sendRequestMessage(id, message);
    m_sockets.at(channel)->flush();
}

void ChannelPool::restartTimeLimit(int channel)
{
    QTimer *timer = m_channelTimers.value(channel);
    if (!timer)
        return;
    const Request *request = m_requestsById.value(m_busyChannels.value(channel, 0));
    const int limit = request && request->timeout() > 0 ? request->timeout() : m_timeLimit;
    if (!request || limit <= 0) {
        timer->stop();
        return;
    }
    timer->start(limit);
}

void ChannelPool::applyKeepAlive(QTcpSocket *socket, const KeepAlive &keepAlive)
{
    // Qt's own option alone leaves the system's first probe at two hours.
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#if defined(Q_OS_UNIX) && defined(TCP_KEEPIDLE)
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor < 0)
        return;
    const int on = 1;
    setsockopt(int(descriptor), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(int(descriptor), IPPROTO_TCP, TCP_KEEPIDLE, &keepAlive.idle, sizeof keepAlive.idle);
    setsockopt(int(descriptor), IPPROTO_TCP, TCP_KEEPINTVL, &keepAlive.interval, sizeof keepAlive.interval);
    setsockopt(int(descriptor), IPPROTO_TCP, TCP_KEEPCNT, &keepAlive.count, sizeof keepAlive.count);
#else
    Q_UNUSED(keepAlive);
#endif
}

void ChannelPool::sendSessionMessage(int channel)
{
    const int id = m_nextId++;
    m_protocols.at(channel)->sendSessionMessage(id, SessionMessage(m_sessionId));
}

void ChannelPool::processResponseMessage(int id, const ResponseMessage &response)
{
    Request *request = m_requestsById.value(id);
    if (!request)
        return;
    request->setResult(response.result());
    request->setFaults(response.faults());
    emit answered(request);
    request->finish();
}

void ChannelPool::processUndecodableResponse(int id, const QString &reason)
{
    Request *request = m_requestsById.value(id);
    if (!request)
        return;
    request->addFault(Fault(UnreadableAnswer, QStringLiteral("The server's answer could not be read: %1.").arg(reason)));
    request->finish();
}

void ChannelPool::forwardDownloadProgress(int id, int done, int total)
{
    if (Request *request = m_requestsById.value(id))
        request->setProgress(done, total);
}

void ChannelPool::handleSocketState(int channel, QAbstractSocket::SocketState state)
{
    const bool wasLive = isLive();
    bool requeued = false;
    int lostTwice = 0;
    switch (state) {
    case QAbstractSocket::UnconnectedState:
        m_channelTimers.at(channel)->stop();
        m_connectingChannels.remove(channel);
        m_connectedChannels.remove(channel);
        if (!m_unconnectedChannels.contains(channel))
            m_unconnectedChannels.append(channel);
        m_idleChannels.removeAll(channel);
        if (m_busyChannels.contains(channel)) {
            // One re-send only: a server or a proxy that drops the channel on
            // this request would otherwise get it again and again (orders
            // and access records included).
            const int id = m_busyChannels.take(channel);
            if (m_protocols.at(channel)->isDecoding(id)) {
                // Its whole answer is here, being decoded: it finishes
                // with that answer, not as lost.
            } else if (m_retriedIds.contains(id)) {
                lostTwice = id;
            } else {
                m_retriedIds.insert(id);
                m_retryQueue.append(id);
                requeued = true;
            }
        }
        break;
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        m_unconnectedChannels.removeAll(channel);
        m_connectedChannels.remove(channel);
        m_connectingChannels.insert(channel);
        m_idleChannels.removeAll(channel);
        break;
    case QAbstractSocket::ConnectedState:
        m_unconnectedChannels.removeAll(channel);
        m_connectingChannels.remove(channel);
        m_connectedChannels.insert(channel);
        if (!m_idleChannels.contains(channel))
            m_idleChannels.append(channel);
        break;
    default:
        return;
    }

    const bool live = isLive();
    if (wasLive && !live)
        emit disconnected();
    else if (!wasLive && live)
        emit connected();
    if (lostTwice) {
        if (Request *request = m_requestsById.value(lostTwice)) {
            request->addFault(Fault(Fault::ConnectionLost, lostConnectionText(m_sockets.at(channel))));
            request->finish();
        }
    }
    if (!live) {
        const QTcpSocket *socket = m_sockets.at(channel);
        finishRequestsDueToSocketError(socket->error() == QAbstractSocket::UnknownSocketError
                                           ? lostConnectionText(socket)
                                           : socket->errorString());
    } else if (requeued) {
        // With the other channels idle nothing else would dispatch the
        // retried request; this opens a fresh channel for it if need be.
        emit changed();
    }
}

void ChannelPool::finishRequestDueToTimeout(int channel, int id)
{
    // A server silent this long is hung, or the path to it is: the channel
    // is given up like a lost one, so that the connection starts over
    // rather than leave the next request waiting as long again.
    if (Request *request = m_requestsById.value(id)) {
        request->addFault(Fault(Fault::TimedOut, QStringLiteral("Request timed out")));
        request->finish();
    }
    // The other channels lead to the same hung server: all of them go, and
    // what they carried fails as lost, to be asked again once the
    // connection is back.
    Q_UNUSED(channel);
    const QList<QTcpSocket *> sockets = m_sockets;
    for (QTcpSocket *socket : sockets)
        socket->abort();
}

void ChannelPool::finishRequestsDueToSocketError(const QString &errorString)
{
    // Listeners may close the pool or send requests while we go; work on a
    // copy and look each id up again.
    const QList<int> ids = m_retryQueue + m_urgentQueue + m_normalQueue;
    for (int id : ids) {
        if (Request *request = m_requestsById.value(id)) {
            request->addFault(Fault(Fault::ConnectionLost, errorString));
            request->finish();
        }
    }
}

void ChannelPool::forgetRequest(int id)
{
    m_retryQueue.removeAll(id);
    m_urgentQueue.removeAll(id);
    m_normalQueue.removeAll(id);
    emit changed();

    for (const QMetaObject::Connection &c : m_requestConnections.take(id))
        disconnect(c);

    for (auto it = m_busyChannels.begin(); it != m_busyChannels.end(); ++it) {
        if (it.value() == id) {
            m_channelTimers.at(it.key())->stop();
            m_idleChannels.append(it.key());
            m_busyChannels.erase(it);
            break;
        }
    }

    m_retriedIds.remove(id);
    Request *request = m_requestsById.take(id);
    if (request && m_idsByRequest.value(request) == id) {
        m_idsByRequest.remove(request);
        // A request sent twice stays known under its other id.
        for (auto it = m_requestsById.cbegin(); it != m_requestsById.cend(); ++it) {
            if (it.value() == request) {
                m_idsByRequest.insert(request, it.key());
                break;
            }
        }
    }
}

} // namespace Remoting
