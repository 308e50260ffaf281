#pragma once
// A scripted document server on 127.0.0.1 for tests: speaks the real framing
// through Remoting::Protocol, answers each service+method as the test scripts
// it, and records everything it received in arrival order.
//
//     TestPeer peer;                                   // listens on a free port
//     peer.reply("User", "checkVersion", true);        // every call answered so
//     peer.silence("Document", "getPage");             // first call: no answer
//     peer.reply("Document", "getPage", bytes);        // later calls: answered
//     pool.setUrl(peer.url());
//     QTRY_COMPARE(peer.requests().size(), 2);
//     peer.answer(peer.requests().first(), Remoting::ResponseMessage(42));
//
// Answers scripted for one call are used in order; the last one stays. An
// unscripted call is answered with an invalid result and no faults.

#include "loopbackurl.h"
#include "remoting/fault.h"
#include "remoting/protocol.h"
#include "remoting/requestmessage.h"
#include "remoting/responsemessage.h"
#include "remoting/sessionmessage.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

class TestPeer
{
public:
    struct Answer
    {
        enum Action { Respond, DropChannel, Silence, RespondRaw };
        Action action = Respond;
        QVariant result;
        QVariantList faults;
        int delayMs = 0; // answer (or drop) this long after the call arrived
        QByteArray body; // RespondRaw: the frame's body as it stands
    };

    struct Received
    {
        int channel = -1; // server-side connection number, in accept order
        int id = 0;
        bool isSession = false;
        QString sessionId;               // session messages
        Remoting::RequestMessage request; // requests
        QString call() const { return request.service() + QLatin1Char('.') + request.method(); }
    };

    TestPeer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }

    quint16 port() const { return m_server.serverPort(); }
    QUrl url() const { return loopbackUrl(port()); }
    // Refuses every later connection (the port stays unused).
    void stopListening() { m_server.close(); }
    // Listens on a given port instead, as a server started again there.
    bool listenOn(quint16 port)
    {
        m_server.close();
        return m_server.listen(QHostAddress::LocalHost, port);
    }

    // ---- scripting ----
    void script(const QString &service, const QString &method, const Answer &answer)
    {
        m_script[service + QLatin1Char('.') + method].append(answer);
    }
    void reply(const QString &service, const QString &method, const QVariant &result, int delayMs = 0)
    {
        script(service, method, {Answer::Respond, result, {}, delayMs, {}});
    }
    void fail(const QString &service, const QString &method, const Remoting::Fault &fault, int delayMs = 0)
    {
        script(service, method, {Answer::Respond, {}, {QVariant::fromValue(fault)}, delayMs, {}});
    }
    // Answers with a frame around body, bytes the encoder would never make
    // (values of types an older server writes).
    void replyRaw(const QString &service, const QString &method, const QByteArray &body)
    {
        script(service, method, {Answer::RespondRaw, {}, {}, 0, body});
    }
    void drop(const QString &service, const QString &method)
    {
        script(service, method, {Answer::DropChannel, {}, {}, 0, {}});
    }
    void silence(const QString &service, const QString &method)
    {
        script(service, method, {Answer::Silence, {}, {}, 0, {}});
    }

    // ---- what arrived ----
    const QList<Received> &received() const { return m_received; }
    QList<Received> requests() const { return filtered(false); }
    QList<Received> sessions() const { return filtered(true); }
    QList<int> requestIds() const
    {
        QList<int> ids;
        for (const Received &r : m_received)
            if (!r.isSession)
                ids.append(r.id);
        return ids;
    }
    int connectionCount() const { return m_channels.size(); }

    // ---- acting by hand ----
    void answer(const Received &call, const Remoting::ResponseMessage &response)
    {
        const Channel &c = m_channels.at(call.channel);
        if (!c.socket)
            return;
        c.protocol->sendResponseMessage(call.id, response);
        c.socket->flush();
    }
    void answerRaw(const Received &call, const QByteArray &body)
    {
        const Channel &c = m_channels.at(call.channel);
        if (!c.socket)
            return;
        QByteArray header(Remoting::Protocol::HeaderSize, Qt::Uninitialized);
        qToBigEndian<quint32>(Remoting::Protocol::Signature, header.data());
        qToBigEndian<qint32>(call.id, header.data() + 4);
        qToBigEndian<quint32>(quint32(body.size()), header.data() + 8);
        c.socket->write(header + body);
        c.socket->flush();
    }
    void dropChannel(int channel)
    {
        if (QTcpSocket *socket = m_channels.at(channel).socket)
            socket->abort();
    }

private:
    struct Channel
    {
        QPointer<QTcpSocket> socket;
        Remoting::Protocol *protocol = nullptr;
    };

    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            const int channel = int(m_channels.size());
            auto *protocol = new Remoting::Protocol(socket, socket);
            m_channels.append({socket, protocol});
            QObject::connect(protocol, &Remoting::Protocol::sessionReceived, socket,
                             [this, channel](int id, const Remoting::SessionMessage &m) {
                                 m_received.append({channel, id, true, m.sessionId(), {}});
                             });
            QObject::connect(protocol, &Remoting::Protocol::requestReceived, socket,
                             [this, channel](int id, const Remoting::RequestMessage &m) {
                                 m_received.append({channel, id, false, {}, m});
                                 carryOut(m_received.last(), nextAnswer(m_received.last().call()));
                             });
        }
    }

    Answer nextAnswer(const QString &call)
    {
        QList<Answer> &answers = m_script[call];
        if (answers.isEmpty())
            return Answer();
        return answers.size() > 1 ? answers.takeFirst() : answers.first();
    }

    void carryOut(const Received &call, const Answer &a)
    {
        if (a.action == Answer::Silence)
            return;
        QTcpSocket *socket = m_channels.at(call.channel).socket;
        auto act = [this, call, a] {
            if (a.action == Answer::DropChannel)
                dropChannel(call.channel);
            else if (a.action == Answer::RespondRaw)
                answerRaw(call, a.body);
            else
                answer(call, Remoting::ResponseMessage(a.result, a.faults));
        };
        // Even an immediate answer waits for the event loop, so the reader
        // that delivered the call has returned first.
        QTimer::singleShot(a.delayMs, socket, act);
    }

    QList<Received> filtered(bool sessions) const
    {
        QList<Received> out;
        for (const Received &r : m_received)
            if (r.isSession == sessions)
                out.append(r);
        return out;
    }

    QHash<QString, QList<Answer>> m_script;
    QList<Received> m_received;
    QList<Channel> m_channels;
    QTcpServer m_server; // last: its sockets, and the calls they carry, go first
};
