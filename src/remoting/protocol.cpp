#include "remoting/protocol.h"

#include "remoting/valuecodec.h"

#include <QAbstractSocket>
#include <QDataStream>
#include <QDebug>
#include <QFutureWatcher>
#include <QIODevice>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <climits>

namespace Remoting {

namespace {

int clampToInt(qint64 n)
{
    return int(qMin<qint64>(n, INT_MAX));
}

// Decoding has threads of its own: the global pool renders pages, and an
// answer must not wait behind them.
QThreadPool *decodingPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1);
}

} // namespace

struct Protocol::Decoded
{
    qint32 id = 0;
    bool ok = false;
    QVariant message;
    QString unknownType;
};

Protocol::Protocol(QIODevice *device, QObject *parent)
    : QObject(parent)
    , m_device(device)
{
    ValueCodec::registerMessageTypes();
    connect(m_device, &QIODevice::readyRead, this, &Protocol::read);
    // A channel is reused after it drops: what was collected of a frame on
    // the old connection must not prefix the new one.
    connect(m_device, &QIODevice::aboutToClose, this, &Protocol::forgetFrame);
    if (auto *socket = qobject_cast<QAbstractSocket *>(m_device)) {
        connect(socket, &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
            if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState)
                forgetFrame();
        });
    }
}

void Protocol::forgetFrame()
{
    m_inFrame = false;
    m_body = QByteArray();
}

void Protocol::sendSessionMessage(int id, const SessionMessage &message)
{
    writeFrame(id, QVariant::fromValue(message));
}

void Protocol::sendRequestMessage(int id, const RequestMessage &message)
{
    writeFrame(id, QVariant::fromValue(message));
}

void Protocol::sendResponseMessage(int id, const ResponseMessage &message)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, id, message] { sendResponseMessage(id, message); },
            Qt::QueuedConnection);
        return;
    }
    writeFrame(id, QVariant::fromValue(message));
}

void Protocol::writeFrame(int id, const QVariant &message)
{
    const QByteArray body = ValueCodec::encode(message);
    uchar header[HeaderSize];
    qToBigEndian<quint32>(Signature, header);
    qToBigEndian<qint32>(id, header + 4);
    qToBigEndian<quint32>(quint32(body.size()), header + 8);
    // No flush: the channel pool flushes once the whole request is written.
    m_device->write(reinterpret_cast<const char *>(header), HeaderSize);
    m_device->write(body);
}

void Protocol::read()
{
    m_readQueued = false;
    if (!m_inFrame && !startFrame())
        return;
    takeBodyBytes();

    QPointer<Protocol> alive(this);
    emit downloadProgress(m_frameId, clampToInt(m_body.size()), clampToInt(m_frameLength));
    if (!alive || !m_inFrame)
        return;
    if (m_body.size() == qint64(m_frameLength))
        finishFrame();
    else if (m_device->bytesAvailable() > 0)
        queueRead();
}

void Protocol::queueRead()
{
    if (m_readQueued)
        return;
    m_readQueued = true;
    QMetaObject::invokeMethod(this, &Protocol::read, Qt::QueuedConnection);
}

bool Protocol::startFrame()
{
    if (m_device->bytesAvailable() < HeaderSize)
        return false;
    uchar header[HeaderSize];
    if (m_device->peek(reinterpret_cast<char *>(header), HeaderSize) != HeaderSize)
        return false;
    const quint32 signature = qFromBigEndian<quint32>(header);
    if (signature != Signature) {
        qDebug() << "Remoting::Protocol::read"
                 << "protocol error. wrong signature: " << signature;
        closeChannel();
        return false;
    }
    m_device->skip(HeaderSize);
    m_inFrame = true;
    m_frameId = qFromBigEndian<qint32>(header + 4);
    m_frameLength = qFromBigEndian<quint32>(header + 8);
    m_body = QByteArray();
    if (m_maxFrameLength > 0 && qint64(m_frameLength) > m_maxFrameLength) {
        const qint32 id = m_frameId;
        qDebug() << "Remoting::Protocol::read"
                 << "frame too large, id:" << id << "length:" << m_frameLength;
        QPointer<Protocol> alive(this);
        emit undecodableReceived(id, QStringLiteral("it is %1 MB long, more than the %2 MB an answer may be")
                                         .arg(megabytes(m_frameLength), megabytes(m_maxFrameLength)));
        // The rest of the stream is the body; skipping it would still cost
        // the transfer, and nothing after it is worth the wait.
        if (alive)
            closeChannel();
        return false;
    }
    return true;
}

void Protocol::takeBodyBytes()
{
    // Each packet is read once, straight to the end of the body; nothing
    // already collected is looked at again. Room grows with what arrives
    // (doubling), never beyond the announced length, so a hostile length
    // costs only what the peer really sends.
    constexpr qsizetype FirstReserve = 1 << 20;
    const qint64 wanted = qint64(m_frameLength) - m_body.size();
    // A slice at a time, with the event loop between slices: a large answer
    // arriving fast never holds the thread for long.
    const qint64 available = qMin<qint64>(qMin<qint64>(m_device->bytesAvailable(), wanted), ReadSlice);
    if (available <= 0)
        return;
    const qsizetype have = m_body.size();
    if (m_body.capacity() < have + available) {
        const qsizetype grown = qMax<qsizetype>(have + available, qMax<qsizetype>(2 * m_body.capacity(), FirstReserve));
        m_body.reserve(qMin<qsizetype>(grown, m_frameLength));
    }
    // Offering all the room lets a device copy straight into the body
    // instead of through its own buffer.
    const qint64 room = qMin<qint64>(qMin<qint64>(m_body.capacity() - have, wanted), ReadSlice);
    m_body.resize(have + room);
    const qint64 got = m_device->read(m_body.data() + have, room);
    m_body.resize(have + qMax<qint64>(got, 0));
}

Protocol::Decoded Protocol::decodeFrame(qint32 id, QByteArray body)
{
    Decoded decoded;
    decoded.id = id;
    decoded.ok = ValueCodec::decodeBody(std::move(body), &decoded.message, &decoded.unknownType);
    return decoded;
}

void Protocol::finishFrame()
{
    const qint32 id = m_frameId;
    QByteArray body = std::move(m_body);
    forgetFrame();

    QPointer<Protocol> alive(this);
    if (m_decoding.isEmpty() && body.size() < OffThreadLength) {
        deliver(decodeFrame(id, std::move(body)));
    } else {
        // Later frames, even small ones, wait for this one: answers keep
        // their order.
        auto *watcher = new QFutureWatcher<Decoded>(this);
        m_decoding.append(watcher);
        m_decodingIds.append(id);
        connect(watcher, &QFutureWatcherBase::finished, this, &Protocol::deliverDecoded);
        watcher->setFuture(QtConcurrent::run(decodingPool(), [id, body = std::move(body)]() mutable {
            return decodeFrame(id, std::move(body));
        }));
    }
    // Bytes of the body the value did not use are ignored: the length says
    // where the next frame starts.
    if (alive && m_device->isOpen() && m_device->bytesAvailable() > 0)
        queueRead();
}

bool Protocol::isDecoding(int id) const
{
    return m_decodingIds.contains(id);
}

void Protocol::deliverDecoded()
{
    QPointer<Protocol> alive(this);
    while (alive && !m_decoding.isEmpty() && m_decoding.first()->isFinished()) {
        QFutureWatcher<Decoded> *watcher = m_decoding.takeFirst();
        m_decodingIds.removeFirst();
        const Decoded decoded = watcher->result();
        watcher->deleteLater();
        deliver(decoded);
    }
}

void Protocol::deliver(const Decoded &decoded)
{
    const qint32 id = decoded.id;
    if (decoded.ok) {
        dispatch(id, decoded.message);
        return;
    }
    if (!decoded.unknownType.isEmpty()) {
        qDebug().noquote() << "Remoting::Protocol::read"
                           << "unreadable type in message, id:" << id << "type:" << decoded.unknownType;
        // The frame's length still holds: only this message is lost, and
        // its sender hears so instead of waiting forever.
        emit undecodableReceived(
            id, QStringLiteral("it holds a value of type %1, which this program cannot read").arg(decoded.unknownType));
        return;
    }
    qDebug() << "Remoting::Protocol::read"
             << "protocol error. undecodable message, id:" << id;
    QPointer<Protocol> alive(this);
    emit undecodableReceived(id, QStringLiteral("its bytes do not form a message"));
    // Bytes that break the format say the peer is out of step with us;
    // nothing later on this channel can be trusted.
    if (alive)
        closeChannel();
}

void Protocol::dispatch(int id, const QVariant &message)
{
    const int type = message.metaType().id();
    if (type == qMetaTypeId<RequestMessage>())
        emit requestReceived(id, message.value<RequestMessage>());
    else if (type == qMetaTypeId<ResponseMessage>())
        emit responseReceived(id, message.value<ResponseMessage>());
    else if (type == qMetaTypeId<SessionMessage>())
        emit sessionReceived(id, message.value<SessionMessage>());
}

void Protocol::closeChannel()
{
    forgetFrame();
    // A stream out of step cannot be resynchronised; closing it lets the
    // channel pool retry the requests on a fresh channel at once.
    if (auto *socket = qobject_cast<QAbstractSocket *>(m_device))
        socket->abort();
    else
        m_device->close();
}

} // namespace Remoting
