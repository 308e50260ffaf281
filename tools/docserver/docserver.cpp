#include "docserver/docserver.h"

#include "remoting/fault.h"
#include "remoting/protocol.h"
#include "remoting/requestmessage.h"
#include "remoting/responsemessage.h"
#include "remoting/sessionmessage.h"

#include <QTcpSocket>
#include <QtEndian>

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
        releaseChannel(socket);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void DocServer::acceptChannels()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        // Bounds what one channel can make the server hold, whatever the
        // client announces; a request never comes near it.
        socket->setReadBufferSize(MaxRequestBytes + Remoting::Protocol::HeaderSize);
        // Connected before the protocol's reader, so an oversized frame is
        // refused before the reader waits for it.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { refuseOversizedFrame(socket); });
        auto *protocol = new Remoting::Protocol(socket, socket);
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
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            releaseChannel(socket);
            socket->deleteLater();
        });
    }
}

bool DocServer::refuseOversizedFrame(QTcpSocket *socket)
{
    uchar header[Remoting::Protocol::HeaderSize];
    if (socket->peek(reinterpret_cast<char *>(header), sizeof header) != qint64(sizeof header))
        return false;
    const quint32 length = qFromBigEndian<quint32>(header + 8);
    if (length <= MaxRequestBytes)
        return false;
    qWarning("vellumo-docserver: closing a channel that announced a %u-byte frame", length);
    socket->abort();
    return true;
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
    // The next frame may already be waiting in the buffer, where no new
    // data notification will look at it.
    refuseOversizedFrame(socket);
}
