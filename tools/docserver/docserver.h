#pragma once
// Serves the back end on the viewer's own protocol: accepts TCP channels,
// ties each channel to the client session named by its session message,
// and answers every request on the channel it came on with the id it came
// with. Runs in one thread; a request is answered before the next is read.
// No client can hold more of it than the configuration allows: channels per
// address, bytes before login, time for the first frame and for any frame,
// time idle; failed logins slow down further attempts.

#include "docserver/clientsession.h"
#include "docserver/requestdispatcher.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

namespace Remoting {
class Protocol;
class RequestMessage;
class SessionMessage;
}

class DocServer : public QObject
{
    Q_OBJECT

public:
    // Requests are small (the largest is a list of page numbers); a channel
    // whose frame announces more is closed before more than this is held.
    static constexpr qint64 MaxRequestBytes = 1024 * 1024;

    explicit DocServer(const DocServerConfig &config, QObject *parent = nullptr);
    ~DocServer() override;

    // Opens the database and listens on the configured address and port
    // (port 0: any free port). False, with *error set, when either fails.
    bool start(QString *error);
    void stop();

    QHostAddress address() const { return m_server.serverAddress(); }
    quint16 port() const { return m_server.serverPort(); }
    int channelCount() const { return int(m_channels.size()); }

    // Raises this process's limit of open files to the hard limit: a login
    // shell's soft limit (often 1,024) would make new clients time out once
    // that many channels are open. True when the limit is the hard one.
    static bool raiseOpenFileLimit();

    // Logs each call (service, method, reader, outcome; never arguments,
    // which carry passwords) to the debug output.
    void setVerbose(bool verbose) { m_verbose = verbose; }

    RequestDispatcher &dispatcher() { return m_dispatcher; }

private:
    struct Channel {
        Remoting::Protocol *protocol = nullptr;
        QString sessionKey;
        QHostAddress address;
        // Times on m_clock: when the frame now arriving began (-1: none),
        // and when the last complete one arrived (or the channel opened).
        qint64 frameStartedAt = -1;
        qint64 lastFrameAt = 0;
        qint64 openedAt = 0;
        // Whether a whole frame has arrived on it yet.
        bool framed = false;
    };
    struct Session {
        ClientSession client;
        int channels = 0;
    };

    void acceptChannels();
    // Whether a new channel from address may open, making room among the
    // channels still starting if need be.
    bool admitChannel(const QHostAddress &address);
    void bindChannel(QTcpSocket *socket, const QString &sessionKey);
    void releaseChannel(QTcpSocket *socket);
    void closeChannel(QTcpSocket *socket);
    void handleSession(QTcpSocket *socket, const Remoting::SessionMessage &message);
    void handleRequest(QTcpSocket *socket, int id, const Remoting::RequestMessage &message);
    // Aborts a channel whose frame announces more than it may: MaxRequestBytes,
    // or the configured limit while its session has not logged in.
    void refuseOversizedFrame(QTcpSocket *socket, qint64 announced);
    bool isLoggedIn(QTcpSocket *socket) const;
    void frameBegun(QTcpSocket *socket);
    void frameCompleted(QTcpSocket *socket);
    // Closes channels whose frame takes too long or that stay idle too long.
    void closeStalledChannels();

    RequestDispatcher m_dispatcher;
    QTcpServer m_server;
    QHash<QTcpSocket *, Channel> m_channels;
    QHash<QString, Session> m_sessions;
    QElapsedTimer m_clock;
    QTimer m_sweep;
    quint64 m_nextPrivateSession = 1;
    bool m_verbose = false;
};
