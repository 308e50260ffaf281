#pragma once
// Turns one connected byte stream into messages and back: writes each message
// as one frame (signature, id, length, encoded value) and delivers complete
// incoming frames by kind, however the bytes are split into packets. Used on
// both ends of a connection; it knows nothing of requests or their ids.

#include "remoting/requestmessage.h"
#include "remoting/responsemessage.h"
#include "remoting/sessionmessage.h"

#include <QList>
#include <QObject>

class QIODevice;
template <typename T> class QFutureWatcher;

namespace Remoting {

class Protocol : public QObject
{
    Q_OBJECT

public:
    static constexpr quint32 Signature = 0xEFADBC35u;
    static constexpr int HeaderSize = 12;
    // The largest honest frame is one page's PDF; a frame announcing more is
    // refused from its header, before a byte of it is read.
    static constexpr qint64 DefaultMaxFrameLength = 64 * 1024 * 1024;
    // Bodies from this size on are decoded on a worker thread, so that an
    // answer of many small values never holds the thread of the device.
    static constexpr qint64 OffThreadLength = 256 * 1024;
    // Bytes taken from the device in one turn of the event loop.
    static constexpr qint64 ReadSlice = 1024 * 1024;

    // Does not take the device; normally the device is also the parent, so
    // the protocol goes with its socket.
    explicit Protocol(QIODevice *device, QObject *parent = nullptr);

    QIODevice *device() const { return m_device; }

    // 0: no limit.
    qint64 maxFrameLength() const { return m_maxFrameLength; }
    void setMaxFrameLength(qint64 bytes) { m_maxFrameLength = bytes; }

    // Whether the frame with this id has arrived whole and is still being
    // decoded: it is delivered even if the device closes meanwhile.
    bool isDecoding(int id) const;

signals:
    void sessionReceived(int id, const Remoting::SessionMessage &message);
    void requestReceived(int id, const Remoting::RequestMessage &message);
    void responseReceived(int id, const Remoting::ResponseMessage &message);
    void downloadProgress(int id, int done, int total);
    // A complete frame whose body could not be decoded; reason says why
    // ("it holds a value of type 67, which ..."). After a value of an unknown type the
    // channel reads on; after malformed bytes it is closed.
    // A frame announcing a body longer than maxFrameLength is reported here
    // too, and its channel closed unread.
    void undecodableReceived(int id, const QString &reason);

public slots:
    void sendSessionMessage(int id, const Remoting::SessionMessage &message);
    void sendRequestMessage(int id, const Remoting::RequestMessage &message);
    // Callable from any thread: a server answering from a worker thread is
    // re-posted to the thread that owns the device.
    void sendResponseMessage(int id, const Remoting::ResponseMessage &message);
    void read();

private:
    struct Decoded;
    static Decoded decodeFrame(qint32 id, QByteArray body);
    void deliver(const Decoded &decoded);
    void deliverDecoded();
    void forgetFrame();
    // Reads on in a later turn of the event loop, once.
    void queueRead();
    bool startFrame();
    void takeBodyBytes();
    void finishFrame();
    void writeFrame(int id, const QVariant &message);
    void dispatch(int id, const QVariant &message);
    void closeChannel();

    QIODevice *m_device;
    // The frame being received: its header has been taken from the device,
    // its body collects here as packets arrive.
    bool m_inFrame = false;
    qint32 m_frameId = 0;
    quint32 m_frameLength = 0;
    QByteArray m_body;
    bool m_readQueued = false;
    qint64 m_maxFrameLength = DefaultMaxFrameLength;
    // Frames being decoded off this thread, in the order they arrived; each
    // is delivered only after those before it.
    QList<QFutureWatcher<Decoded> *> m_decoding;
    QList<qint32> m_decodingIds;
};

} // namespace Remoting
