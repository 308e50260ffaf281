#pragma once
// Answers as servers written against the Qt 4 data stream send them: the map
// the client reads, with extra keys holding a value of every Qt 4 core type
// (each payload written by Qt's own stream operators at the Qt 4.4 version).
//
//     peer.replyRaw("Document", "open", Qt4Answers::response(information));

#include "remoting/valuecodec.h"

#include <QBitArray>
#include <QDataStream>
#include <QDateTime>
#include <QLine>
#include <QLocale>
#include <QRect>
#include <QVariantMap>

namespace Qt4Answers {

inline QByteArray string(const QString &s)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_4);
    out << s;
    return bytes;
}

// Key and value of one extra entry per core type beyond those the writer
// knows, as the bytes of a map entry.
inline QList<QByteArray> extraEntries()
{
    QList<QByteArray> entries;
    const auto add = [&entries](quint32 type, const auto &payload) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_4);
        out << QStringLiteral("extra%1").arg(type) << type << qint8(0) << payload;
        entries << bytes;
    };
    const QDate date(2009, 3, 14);
    const QTime time(13, 45, 30);
    QBitArray bits(5);
    bits.setBit(1);
    add(4, qint64(-1099511627776));
    add(5, quint64(1) << 40);
    add(7, QChar(0x416));
    add(13, bits);
    add(14, date);
    add(15, time);
    add(16, QDateTime(date, time, Qt::UTC));
    add(18, QLocale(QLocale::German, QLocale::Austria).name());
    add(19, QRect(1, 2, 3, 4));
    add(21, QSize(5, 6));
    add(23, QLine(1, 2, 3, 4));
    add(24, QLineF(1.5, 2, 3, 4));
    add(25, QPoint(7, 8));
    add(26, QPointF(7.5, 8));
    // A regular expression: pattern, case sensitivity, syntax, minimal.
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_4);
        out << QStringLiteral("extra27") << quint32(27) << qint8(0) << QStringLiteral("a*") << quint8(1) << quint8(1)
            << quint8(0);
        entries << bytes;
    }
    // A hash of one entry.
    entries << string(QStringLiteral("extra28")) + QByteArray::fromHex("0000001c00" "00000001")
                   + string(QStringLiteral("k")) + Remoting::ValueCodec::encode(3);
    add(129, qint64(-2));
    add(130, qint16(-3));
    add(131, qint8(-4));
    add(132, quint64(5));
    add(133, quint16(6));
    add(134, quint8(7));
    add(135, 8.5f);
    return entries;
}

// A response message whose result is known, as a map, followed by every
// extra entry; no faults.
inline QByteArray response(const QVariantMap &known)
{
    const QList<QByteArray> extras = extraEntries();
    QByteArray body = QByteArray::fromHex("0000007f00" "0000001a") + QByteArray("Remoting::ResponseMessage", 26);
    QDataStream out(&body, QIODevice::Append);
    out.setVersion(QDataStream::Qt_4_4);
    out << quint32(8) << qint8(0) << quint32(known.size() + extras.size());
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        body += string(it.key()) + Remoting::ValueCodec::encode(it.value());
    for (const QByteArray &entry : extras)
        body += entry;
    body += QByteArray(4, '\0'); // no faults
    return body;
}

} // namespace Qt4Answers
