#include "remoting/protocol.h"

#include "remoting/valuecodec.h"

#include <QAbstractSocket>
#include <QDataStream>
#include <QDebug>
#include <QIODevice>
#include <QPointer>
#include <QThread>
#include <QtEndian>

#include <climits>

namespace Remoting {

namespace {

int clampToInt(qint64 n)
{
    return int(qMin<qint64>(n, INT_MAX));
}

} // namespace

Protocol::Protocol(QIODevice *device, QObject *parent)
    : QObject(parent)
    , m_device(device)
{
    ValueCodec::registerMessageTypes();
    connect(m_device, &QIODevice::readyRead, this, &Protocol::read);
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
    // A partial frame stays in the device's buffer until it is complete, so
    // the cost of each packet is this look-ahead and one progress signal.
    const qint64 available = m_device->bytesAvailable();
    if (available < HeaderSize)
        return;
    uchar header[HeaderSize];
    if (m_device->peek(reinterpret_cast<char *>(header), HeaderSize) != HeaderSize)
        return;
    const quint32 signature = qFromBigEndian<quint32>(header);
    const qint32 id = qFromBigEndian<qint32>(header + 4);
    const quint32 length = qFromBigEndian<quint32>(header + 8);
    if (signature != Signature) {
        qDebug() << "Remoting::Protocol::read"
                 << "protocol error. wrong signature: " << signature;
        closeChannel();
        return;
    }

    QPointer<Protocol> alive(this);
    const qint64 bodyAvailable = available - HeaderSize;
    // Bytes of a following frame are not progress of this one.
    emit downloadProgress(id, clampToInt(qMin<qint64>(bodyAvailable, length)), clampToInt(length));
    if (!alive || bodyAvailable < qint64(length))
        return;

    m_device->skip(HeaderSize);
    QDataStream in(m_device);
    in.setVersion(ValueCodec::WireVersion);
    QVariant message;
    qint64 consumed = 0;
    if (!ValueCodec::readValue(in, length, &message, &consumed)) {
        qDebug() << "Remoting::Protocol::read"
                 << "protocol error. undecodable message, id:" << id;
        closeChannel();
        return;
    }
    // The length is authoritative: bytes the value did not use are skipped
    // so that the next frame starts where the sender put it.
    if (consumed < length)
        m_device->skip(length - consumed);

    dispatch(id, message);
    if (alive && m_device->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &Protocol::read, Qt::QueuedConnection);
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
    // A stream out of step cannot be resynchronised; closing it lets the
    // channel pool retry the requests on a fresh channel at once.
    if (auto *socket = qobject_cast<QAbstractSocket *>(m_device))
        socket->abort();
    else
        m_device->close();
}

} // namespace Remoting
