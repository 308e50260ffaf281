#pragma once
// A flaky network for tests: a TCP proxy on 127.0.0.1 between the viewer's
// channels and a document server. From a seed it cuts what it passes on into
// pieces of 1 to 200 bytes, delays each direction, drops channels in the
// middle of an answer (a bounded number of times) and can refuse channels for
// a while, as a server that restarts does. It reads the frames it carries,
// so a test knows every call that went through and which answers it dropped.
//
//     FlakyProxy proxy(server.url(), {.seed = 7, .drops = 10, .latencyMs = 150});
//     pool.setUrl(proxy.url());
//     ...
//     proxy.startOutage();   // every channel dropped, new ones refused
//     proxy.endOutage();     // channels accepted again
//     proxy.droppedCalls();  // the calls whose answers never arrived whole

#include "loopbackurl.h"
#include "remoting/protocol.h"
#include "remoting/requestmessage.h"
#include "remoting/valuecodec.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <memory>

class FlakyProxy : public QObject
{
public:
    struct Options
    {
        quint32 seed = 1;
        int drops = 0;        // channels dropped in the middle of an answer, at most
        int dropEvery = 6;    // about one answer in this many is a candidate
        int latencyMs = 0;    // one way: a round trip costs twice this
        int maxPiece = 200;   // pieces of 1..maxPiece bytes
    };

    struct Call
    {
        int channel = 0;
        int id = 0;
        QString method;
        QVariantList parameters;
    };

    FlakyProxy(const QUrl &target, const Options &options)
        : m_target(target)
        , m_options(options)
        , m_random(options.seed)
    {
        m_clock.start();
        m_server.listen(QHostAddress::LocalHost, 0);
        m_port = m_server.serverPort();
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    ~FlakyProxy() override
    {
        for (const auto &link : std::as_const(m_links))
            link->close();
    }

    QUrl url() const { return loopbackUrl(m_port); }

    // Every channel is dropped at once and new ones are refused (nothing
    // listens on the port), until endOutage().
    void startOutage()
    {
        m_refusing = true;
        m_server.close();
        dropAll();
    }
    bool endOutage()
    {
        m_refusing = false;
        return m_server.isListening() || m_server.listen(QHostAddress::LocalHost, m_port);
    }
    bool isRefusing() const { return m_refusing; }
    void dropAll()
    {
        for (const auto &link : std::as_const(m_links))
            link->close();
    }

    // Calls handed on to the server, in the order they were written to it.
    QList<Call> calls() const { return m_calls; }
    // Calls whose answer was cut off by a drop.
    QList<Call> droppedCalls() const { return m_dropped; }
    int dropsLeft() const { return m_options.drops; }
    // Channels the proxy accepted.
    int acceptedChannels() const { return m_accepted; }

private:
    // One direction of one channel: bytes wait until their time has come,
    // then leave in pieces, one piece per event-loop turn.
    struct Item
    {
        qint64 when = 0;
        QByteArray bytes; // a whole frame, or the first part of a cut one
        int id = 0;       // the frame's id
        bool cut = false; // the channel dies here
    };
    struct Pipe
    {
        QPointer<QTcpSocket> to;
        QList<Item> due;
        QByteArray frames; // read but not yet a whole frame
        QTimer timer;
    };

    struct Link
    {
        FlakyProxy *proxy = nullptr;
        int number = 0;
        QTcpSocket *client = nullptr;
        QTcpSocket *server = nullptr;
        Pipe up;   // client to server
        Pipe down; // server to client
        QHash<int, Call> open; // calls on this channel, by id, not yet answered
        bool closed = false;

        void close()
        {
            if (closed)
                return;
            closed = true;
            up.timer.stop();
            down.timer.stop();
            client->disconnect();
            server->disconnect();
            client->abort();
            server->abort();
            client->deleteLater();
            server->deleteLater();
        }
    };

    void accept()
    {
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            ++m_accepted;
            auto link = std::make_shared<Link>();
            link->proxy = this;
            link->number = m_nextLink++;
            link->client = client;
            link->server = new QTcpSocket;
            link->up.to = link->server;
            link->down.to = link->client;
            Link *raw = link.get();
            m_links.insert(raw, link);
            for (Pipe *pipe : {&raw->up, &raw->down}) {
                pipe->timer.setSingleShot(true);
                QObject::connect(&pipe->timer, &QTimer::timeout, this, [this, raw, pipe] { pump(raw, pipe); });
            }
            QObject::connect(client, &QTcpSocket::readyRead, this, [this, raw] { fromClient(raw); });
            QObject::connect(raw->server, &QTcpSocket::readyRead, this, [this, raw] { fromServer(raw); });
            for (QTcpSocket *socket : {client, raw->server}) {
                QObject::connect(socket, &QAbstractSocket::disconnected, this, [this, raw] { finish(raw); });
                QObject::connect(socket, &QAbstractSocket::errorOccurred, this, [this, raw] { finish(raw); });
            }
            raw->server->connectToHost(m_target.host(), quint16(m_target.port()));
        }
    }

    void finish(Link *link)
    {
        if (!m_links.contains(link))
            return;
        link->close();
        // Freed from the event loop: the signal that brought us here comes
        // from one of its sockets.
        QTimer::singleShot(0, this, [this, link] { m_links.remove(link); });
    }

    // Takes whole frames off the front of buffer.
    static QList<QByteArray> takeFrames(QByteArray &buffer)
    {
        QList<QByteArray> frames;
        while (buffer.size() >= Remoting::Protocol::HeaderSize) {
            const auto *header = reinterpret_cast<const uchar *>(buffer.constData());
            const qsizetype length = Remoting::Protocol::HeaderSize + qFromBigEndian<quint32>(header + 8);
            if (buffer.size() < length)
                break;
            frames.append(buffer.left(length));
            buffer.remove(0, length);
        }
        return frames;
    }

    static int frameId(const QByteArray &frame)
    {
        if (frame.size() < Remoting::Protocol::HeaderSize)
            return 0;
        return qFromBigEndian<qint32>(reinterpret_cast<const uchar *>(frame.constData()) + 4);
    }

    void fromClient(Link *link)
    {
        link->up.frames += link->client->readAll();
        for (const QByteArray &frame : takeFrames(link->up.frames)) {
            QVariant value;
            Remoting::ValueCodec::decode(frame.mid(Remoting::Protocol::HeaderSize), &value);
            if (value.canConvert<Remoting::RequestMessage>()) {
                const auto message = value.value<Remoting::RequestMessage>();
                if (!message.method().isEmpty())
                    link->open.insert(frameId(frame),
                                      Call{link->number, frameId(frame), message.method(), message.arguments()});
            }
            enqueue(link, &link->up, frame, frameId(frame));
        }
    }

    void fromServer(Link *link)
    {
        link->down.frames += link->server->readAll();
        for (const QByteArray &frame : takeFrames(link->down.frames)) {
            const int id = frameId(frame);
            if (m_options.drops > 0 && link->open.contains(id) && frame.size() > 1
                && m_random.bounded(m_options.dropEvery) == 0) {
                // Some of the answer, then nothing: the channel dies in the
                // middle of it.
                --m_options.drops;
                // Both queued before the first piece leaves: the partial
                // answer must not count as delivered.
                enqueue(link, &link->down, frame.left(1 + m_random.bounded(int(frame.size()) - 1)), id, false,
                        false);
                enqueue(link, &link->down, QByteArray(), id, true);
                continue;
            }
            enqueue(link, &link->down, frame, id);
        }
    }

    void enqueue(Link *link, Pipe *pipe, const QByteArray &bytes, int id = 0, bool cut = false, bool go = true)
    {
        pipe->due.append(Item{m_clock.elapsed() + m_options.latencyMs, bytes, id ? id : frameId(bytes), cut});
        if (go && !pipe->timer.isActive())
            pump(link, pipe);
    }

    void pump(Link *link, Pipe *pipe)
    {
        if (link->closed || pipe->due.isEmpty())
            return;
        Item &item = pipe->due.first();
        const qint64 wait = item.when - m_clock.elapsed();
        if (wait > 0) {
            pipe->timer.start(int(wait));
            return;
        }
        if (item.cut) {
            // The call whose answer was on its way is lost here.
            if (link->open.contains(item.id))
                m_dropped.append(link->open.take(item.id));
            finish(link);
            return;
        }
        const int piece = 1 + m_random.bounded(qMin<int>(m_options.maxPiece, int(item.bytes.size())));
        pipe->to->write(item.bytes.left(piece));
        pipe->to->flush();
        item.bytes.remove(0, piece);
        if (item.bytes.isEmpty()) {
            // A request is with the server in full; an answer with the viewer.
            if (pipe == &link->up && link->open.contains(item.id))
                m_calls.append(link->open.value(item.id));
            else if (pipe == &link->down && !(pipe->due.size() > 1 && pipe->due.at(1).cut))
                link->open.remove(item.id);
            pipe->due.removeFirst();
        }
        // The rest on a later turn, so that the pieces travel apart.
        pipe->timer.start(0);
    }

    QUrl m_target;
    Options m_options;
    QRandomGenerator m_random;
    QElapsedTimer m_clock;
    QTcpServer m_server;
    QHash<Link *, std::shared_ptr<Link>> m_links;
    QList<Call> m_calls;
    QList<Call> m_dropped;
    bool m_refusing = false;
    int m_nextLink = 0;
    int m_accepted = 0;
    quint16 m_port = 0;
};
