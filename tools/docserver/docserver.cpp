#include "docserver/docserver.h"

#include "remoting/fault.h"
#include "remoting/protocol.h"
#include "remoting/requestmessage.h"
#include "remoting/responsemessage.h"
#include "remoting/sessionmessage.h"

#include <QTcpSocket>

DocServer::DocServer(const DocServerConfig &config, QObject *parent)
    : QObject(parent)
    , m_dispatcher(config)
{
    connect(&m_server, &QTcpServer::newConnection, this, &DocServer::acceptChannels);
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
    return true;
}

void DocServer::stop()
{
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
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        // The socket holds at most this much before the protocol takes it, and
        // the protocol reports each frame's announced length as soon as it
        // starts collecting it: an oversized frame is refused after at most
        // this many bytes, whatever the client announces.
        socket->setReadBufferSize(MaxRequestBytes);
        // A page spans many segments; with Nagle's algorithm its last, short
        // segment would wait for the client's delayed acknowledgement (some
        // 40 ms) on every answer.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto *protocol = new Remoting::Protocol(socket, socket);
        connect(protocol, &Remoting::Protocol::downloadProgress, this,
                [socket](int, int, int total) { refuseOversizedFrame(socket, total); });
        m_channels.insert(socket, Channel{protocol, QString()});
        // Until a session message says otherwise, a channel is a session of
        // its own that has not logged in.
        bindChannel(socket, QStringLiteral("channel:%1").arg(m_nextPrivateSession++));

        connect(protocol, &Remoting::Protocol::sessionReceived, this,
                [this, socket](int, const Remoting::SessionMessage &message) {
                    handleSession(socket, message);
                });
        connect(protocol, &Remoting::Protocol::requestReceived, this,
                [this, socket](int id, const Remoting::RequestMessage &message) {
                    handleRequest(socket, id, message);
                });
        // A call the server cannot read ends the channel, as bytes that are
        // no frames do; the protocol itself reads on after an unknown type.
        connect(protocol, &Remoting::Protocol::undecodableReceived, socket, &QAbstractSocket::abort);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { closeChannel(socket); });
    }
}

void DocServer::refuseOversizedFrame(QTcpSocket *socket, qint64 announced)
{
    if (announced <= MaxRequestBytes)
        return;
    qWarning("vellumo-docserver: closing a channel that announced a %lld-byte frame", announced);
    socket->abort();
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
    const CallResult result =
        m_dispatcher.dispatch(session, message.service(), message.method(), message.arguments());
    if (m_verbose) {
        qDebug("vellumo-docserver: %s.%s by %s: %s", qPrintable(message.service()),
               qPrintable(message.method()),
               qPrintable(session.isLoggedIn() ? session.login() : QStringLiteral("(not logged in)")),
               result.isFault() ? qPrintable(QStringLiteral("fault %1 %2").arg(result.code()).arg(result.message()))
                                : "ok");
    }

    Remoting::ResponseMessage response(result.result());
    if (result.isFault())
        response.setFaults({QVariant::fromValue(Remoting::Fault(result.code(), result.message()))});
    channel->protocol->sendResponseMessage(id, response);
    socket->flush();
}
