#include "docserver/docserver.h"

#include "remoting/fault.h"
#include "remoting/protocol.h"
#include "remoting/requestmessage.h"
#include "remoting/responsemessage.h"
#include "remoting/sessionmessage.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <algorithm>

#include <sys/resource.h>

DocServer::DocServer(const DocServerConfig &config, QObject *parent)
    : QObject(parent)
    , m_dispatcher(config)
{
    connect(&m_server, &QTcpServer::newConnection, this, &DocServer::acceptChannels);
    m_clock.start();
    // Often enough that a channel outlives its limit by a quarter of it at
    // most, rarely enough to cost nothing with a thousand channels.
    const int shortest = std::min({config.frameTimeoutMilliseconds(), config.idleTimeoutMilliseconds(),
                                   config.firstFrameTimeoutMilliseconds()});
    m_sweep.setInterval(std::clamp(shortest / 4, 25, 1000));
    connect(&m_sweep, &QTimer::timeout, this, &DocServer::closeStalledChannels);
}

bool DocServer::raiseOpenFileLimit()
{
    rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur == limit.rlim_max)
        return true;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

DocServer::~DocServer()
{
    stop();
}

bool DocServer::start(QString *error)
{
    if (!m_dispatcher.open(error))
        return false;
    const DocServerConfig &config = m_dispatcher.config();
    if (!m_server.listen(config.listenAddress(), config.port())) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(config.listenAddress().toString())
                     .arg(config.port())
                     .arg(m_server.errorString());
        return false;
    }
    m_sweep.start();
    return true;
}

void DocServer::stop()
{
    m_sweep.stop();
    m_server.close();
    const QList<QTcpSocket *> sockets = m_channels.keys();
    for (QTcpSocket *socket : sockets) {
        closeChannel(socket);
        socket->abort();
    }
}

void DocServer::closeChannel(QTcpSocket *socket)
{
    releaseChannel(socket);
    m_channels.remove(socket);
    socket->disconnect(this);
    // Deferred: this may run inside the socket's own signal.
    socket->deleteLater();
}

void DocServer::acceptChannels()
{
    const DocServerConfig &config = m_dispatcher.config();
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        const QHostAddress address = socket->peerAddress();
        if (!admitChannel(address)) {
            // Closed at once rather than left unanswered: the client hears
            // that it holds too many channels instead of timing out, and the
            // server keeps room for everyone else.
            socket->disconnect(this);
            socket->close();
            socket->deleteLater();
            continue;
        }
        // The socket holds at most this much before the protocol takes it, and
        // the protocol reports each frame's announced length as soon as it
        // starts collecting it: an oversized frame is refused after at most
        // this many bytes, whatever the client announces. Until its session
        // logs in, a channel may send only small frames.
        socket->setReadBufferSize(config.maxFrameBytesBeforeLogin());
        // Before the protocol's own: a frame that completes in this packet
        // is seen begun here and completed there.
        connect(socket, &QIODevice::readyRead, this, [this, socket] { frameBegun(socket); });
        // A page spans many segments; with Nagle's algorithm its last, short
        // segment would wait for the client's delayed acknowledgement (some
        // 40 ms) on every answer.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto *protocol = new Remoting::Protocol(socket, socket);
        connect(protocol, &Remoting::Protocol::downloadProgress, this,
                [this, socket](int, int, int total) { refuseOversizedFrame(socket, total); });
        Channel channel;
        channel.protocol = protocol;
        channel.address = address;
        channel.openedAt = channel.lastFrameAt = m_clock.elapsed();
        m_channels.insert(socket, channel);
        // Until a session message says otherwise, a channel is a session of
        // its own that has not logged in.
        bindChannel(socket, QStringLiteral("channel:%1").arg(m_nextPrivateSession++));

        connect(protocol, &Remoting::Protocol::sessionReceived, this,
                [this, socket](int, const Remoting::SessionMessage &message) {
                    frameCompleted(socket);
                    handleSession(socket, message);
                });
        connect(protocol, &Remoting::Protocol::requestReceived, this,
                [this, socket](int id, const Remoting::RequestMessage &message) {
                    frameCompleted(socket);
                    handleRequest(socket, id, message);
                });
        connect(protocol, &Remoting::Protocol::undecodableReceived, this, [this, socket] { frameCompleted(socket); });
        // A call the server cannot read ends the channel, as bytes that are
        // no frames do; the protocol itself reads on after an unknown type.
        connect(protocol, &Remoting::Protocol::undecodableReceived, socket, &QAbstractSocket::abort);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { closeChannel(socket); });
    }
}

bool DocServer::admitChannel(const QHostAddress &address)
{
    // A reading room behind one NAT address shares the cap: only channels
    // of logged-in sessions count against it, and those still starting get
    // an allowance of their own, in which a newcomer takes the place of
    // the oldest. Slow starters can then neither lock the address out nor
    // hold more than the allowance.
    const DocServerConfig &config = m_dispatcher.config();
    int loggedIn = 0;
    int starting = 0;
    QTcpSocket *oldestStarter = nullptr;
    qint64 oldestOpened = 0;
    for (auto it = m_channels.cbegin(); it != m_channels.cend(); ++it) {
        if (it->address != address)
            continue;
        if (isLoggedIn(it.key())) {
            ++loggedIn;
        } else {
            ++starting;
            if (!oldestStarter || it->openedAt < oldestOpened) {
                oldestStarter = it.key();
                oldestOpened = it->openedAt;
            }
        }
    }
    if (loggedIn >= config.maxConnectionsPerAddress()) {
        if (m_verbose)
            qDebug("vellumo-docserver: refusing a channel from %s, which holds %d logged-in ones already",
                   qPrintable(address.toString()), loggedIn);
        return false;
    }
    if (oldestStarter && starting >= std::min(config.maxStartingConnectionsPerAddress(),
                                              config.maxConnectionsPerAddress())) {
        if (m_verbose)
            qDebug("vellumo-docserver: closing the oldest of %d channels from %s still starting",
                   starting, qPrintable(address.toString()));
        closeChannel(oldestStarter);
        oldestStarter->abort();
    }
    return true;
}

void DocServer::refuseOversizedFrame(QTcpSocket *socket, qint64 announced)
{
    const bool loggedIn = isLoggedIn(socket);
    if (announced <= (loggedIn ? MaxRequestBytes : qint64(m_dispatcher.config().maxFrameBytesBeforeLogin())))
        return;
    qWarning("vellumo-docserver: closing a channel that announced a %lld-byte frame%s", announced,
             loggedIn ? "" : " before logging in");
    socket->abort();
}

bool DocServer::isLoggedIn(QTcpSocket *socket) const
{
    const auto channel = m_channels.constFind(socket);
    if (channel == m_channels.constEnd())
        return false;
    const auto session = m_sessions.constFind(channel->sessionKey);
    return session != m_sessions.constEnd() && session->client.isLoggedIn();
}

void DocServer::frameBegun(QTcpSocket *socket)
{
    const auto channel = m_channels.find(socket);
    if (channel == m_channels.end())
        return;
    if (channel->frameStartedAt < 0)
        channel->frameStartedAt = m_clock.elapsed();
    // A logged-in reader's requests may be as large as any request.
    socket->setReadBufferSize(isLoggedIn(socket) ? MaxRequestBytes
                                                 : m_dispatcher.config().maxFrameBytesBeforeLogin());
}

void DocServer::frameCompleted(QTcpSocket *socket)
{
    const auto channel = m_channels.find(socket);
    if (channel == m_channels.end())
        return;
    channel->frameStartedAt = -1;
    channel->lastFrameAt = m_clock.elapsed();
    channel->framed = true;
}

void DocServer::closeStalledChannels()
{
    const DocServerConfig &config = m_dispatcher.config();
    const qint64 now = m_clock.elapsed();
    QList<QTcpSocket *> stalled;
    for (auto it = m_channels.cbegin(); it != m_channels.cend(); ++it) {
        const bool slowFrame = it->frameStartedAt >= 0 && now - it->frameStartedAt > config.frameTimeoutMilliseconds();
        // A client that has not said who it is within moments is not a viewer.
        const bool slowStart = !it->framed && now - it->openedAt > config.firstFrameTimeoutMilliseconds();
        // A channel still taking in its answer is busy, not idle.
        const bool idle = now - it->lastFrameAt > config.idleTimeoutMilliseconds() && it.key()->bytesToWrite() == 0;
        if (slowFrame || slowStart || idle)
            stalled << it.key();
    }
    for (QTcpSocket *socket : std::as_const(stalled)) {
        if (m_verbose)
            qDebug("vellumo-docserver: closing a channel from %s: %s",
                   qPrintable(m_channels.value(socket).address.toString()),
                   !m_channels.value(socket).framed           ? "no first frame in time"
                   : m_channels.value(socket).frameStartedAt >= 0 ? "its frame took too long"
                                                                  : "idle too long");
        closeChannel(socket);
        socket->abort();
    }
}

void DocServer::bindChannel(QTcpSocket *socket, const QString &sessionKey)
{
    Channel &channel = m_channels[socket];
    if (channel.sessionKey == sessionKey)
        return;
    releaseChannel(socket);
    m_channels[socket].sessionKey = sessionKey;
    Session &session = m_sessions[sessionKey];
    if (session.channels == 0)
        session.client = ClientSession(sessionKey);
    ++session.channels;
}

void DocServer::releaseChannel(QTcpSocket *socket)
{
    auto channel = m_channels.find(socket);
    if (channel == m_channels.end() || channel->sessionKey.isEmpty())
        return;
    auto session = m_sessions.find(channel->sessionKey);
    // A session ends with its last channel; the viewer logs in again on a
    // new channel after losing them all.
    if (session != m_sessions.end() && --session->channels <= 0)
        m_sessions.erase(session);
    channel->sessionKey.clear();
}

void DocServer::handleSession(QTcpSocket *socket, const Remoting::SessionMessage &message)
{
    if (message.sessionId().isEmpty())
        return;
    bindChannel(socket, QStringLiteral("session:") + message.sessionId());
}

void DocServer::handleRequest(QTcpSocket *socket, int id, const Remoting::RequestMessage &message)
{
    const auto channel = m_channels.constFind(socket);
    if (channel == m_channels.constEnd())
        return;
    ClientSession &session = m_sessions[channel->sessionKey].client;
    session.setAddress(channel->address);
    QElapsedTimer took;
    took.start();
    const CallResult result =
        m_dispatcher.dispatch(session, message.service(), message.method(), message.arguments());
    if (m_verbose) {
        // The time of each call lets a benchmark tell the server's share of
        // a wait from the viewer's.
        qDebug("vellumo-docserver: %s.%s by %s: %s in %.1f ms", qPrintable(message.service()),
               qPrintable(message.method()),
               qPrintable(session.isLoggedIn() ? session.login() : QStringLiteral("(not logged in)")),
               result.isFault() ? qPrintable(QStringLiteral("fault %1 %2").arg(result.code()).arg(result.message()))
                                : "ok",
               took.nsecsElapsed() / 1e6);
    }

    Remoting::ResponseMessage response(result.result());
    if (result.isFault())
        response.setFaults({QVariant::fromValue(Remoting::Fault(result.code(), result.message()))});
    channel->protocol->sendResponseMessage(id, response);
    socket->flush();
}
