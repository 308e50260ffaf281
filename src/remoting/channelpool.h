#pragma once
// Carries requests to one server over a few TCP channels, one request per
// channel at a time: opens channels on demand, introduces each with a session
// message, queues requests (retried, urgent, ordinary), matches responses by
// id, applies time limits and retries requests whose channel dropped.

#include "remoting/fault.h"
#include "remoting/protocol.h"
#include "remoting/responsemessage.h"

#include <QAbstractSocket>
#include <QHash>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QSet>
#include <QUrl>

class QTcpSocket;
class QTimer;

namespace Remoting {

class Request;

class ChannelPool : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int maxChannelCount READ maxChannelCount WRITE setMaxChannelCount)
    Q_PROPERTY(bool connected READ isConnected)

public:
    explicit ChannelPool(QObject *parent = nullptr);
    ~ChannelPool() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }

    QNetworkProxy proxy() const { return m_proxy; }
    void setProxy(const QNetworkProxy &proxy) { m_proxy = proxy; }

    // The fault code of a request whose answer arrived but could not be
    // decoded (beside the lost connection and the time limit).
    static constexpr int UnreadableAnswer = Fault::UnreadableAnswer;

    // Milliseconds a request on its way may go without a byte of its answer
    // before it fails as timed out and its channel is given up; a request's
    // own timeout overrides it. 0: no limit.
    static constexpr int DefaultTimeLimit = 15000;
    int timeLimit() const { return m_timeLimit; }
    void setTimeLimit(int msecs) { m_timeLimit = msecs; }

    // TCP keep-alive of every channel: first probe after idle seconds of
    // silence, then every interval seconds, given up after count unanswered
    // probes. A path that loses packets silently is noticed in about
    // idle + interval * count seconds instead of the kernel's hours.
    struct KeepAlive
    {
        int idle = 10;
        int interval = 5;
        int count = 3;
    };
    static void applyKeepAlive(QTcpSocket *socket, const KeepAlive &keepAlive);

    // The longest answer frame accepted, in bytes, for requests that do not
    // expect a large answer; a longer one fails its request with
    // UnreadableAnswer and closes its channel unread.
    qint64 maxAnswerLength() const { return m_maxAnswerLength; }
    void setMaxAnswerLength(qint64 bytes);

    int maxChannelCount() const { return m_maxChannelCount; }
    // A count below 1 counts as 1.
    void setMaxChannelCount(int count);

    // At least one channel is connected.
    bool isConnected() const { return !m_connectedChannels.isEmpty(); }
    // At least one channel is connected or connecting: a request handed
    // over now goes out without anything else having to happen.
    bool isLive() const;

    QString sessionId() const { return m_sessionId; }

    // Requests handed over and not yet answered, failed or withdrawn, queued
    // or on a channel; each once even when it was handed over twice.
    QList<Request *> pendingRequests() const;

public slots:
    void sendRequest(Remoting::Request *request, bool urgent);
    void sendRequest(Remoting::Request *request);
    // Forgets every queued request (without a signal) and aborts all
    // channels; a request in flight then fails with code -1.
    void close();

signals:
    void changed();
    // The server answered request (with a result or with faults): the link
    // carries more than its login.
    void answered(Remoting::Request *request);
    void socketError(QAbstractSocket::SocketError error);
    void connected();
    void disconnected();

private slots:
    void processRequestsQueue();

private:
    void openChannel();
    void createChannel();
    void writeRequest(int channel, int id);
    void sendSessionMessage(int channel);
    void processResponseMessage(int id, const Remoting::ResponseMessage &response);
    void processUndecodableResponse(int id, const QString &reason);
    void forwardDownloadProgress(int id, int done, int total);
    void handleSocketState(int channel, QAbstractSocket::SocketState state);
    void finishRequestDueToTimeout(int channel, int id);
    // Restarts the time limit of the request on channel, if any.
    void restartTimeLimit(int channel);
    void finishRequestsDueToSocketError(const QString &errorString);
    void forgetRequest(int id);

    QList<QTcpSocket *> m_sockets;
    QList<Protocol *> m_protocols;
    QSet<int> m_connectedChannels;
    QSet<int> m_connectingChannels;
    QList<int> m_unconnectedChannels;
    QList<int> m_idleChannels;
    QHash<int, int> m_busyChannels; // channel -> request id
    QList<int> m_retryQueue;
    QList<int> m_urgentQueue;
    QList<int> m_normalQueue;
    QHash<int, Request *> m_requestsById;
    QHash<Request *, int> m_idsByRequest; // the latest id of each request
    QHash<int, QList<QMetaObject::Connection>> m_requestConnections;
    QSet<int> m_retriedIds; // re-sent once after losing their channel
    QList<QTimer *> m_channelTimers; // per channel: silence of the answer
    QUrl m_url;
    QNetworkProxy m_proxy;
    int m_maxChannelCount = 1;
    int m_timeLimit = DefaultTimeLimit;
    qint64 m_maxAnswerLength = Protocol::DefaultMaxFrameLength;
    QString m_sessionId;
    int m_nextId = 1;
};

} // namespace Remoting
