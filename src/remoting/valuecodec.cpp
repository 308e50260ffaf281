#include "remoting/valuecodec.h"

#include <QHash>
#include <QReadWriteLock>

#include "remoting/fault.h"
#include "remoting/requestmessage.h"
#include "remoting/responsemessage.h"
#include "remoting/sessionmessage.h"

#include <QBitArray>
#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QIODevice>
#include <QLine>
#include <QLineF>
#include <QLocale>
#include <QRect>
#include <QRectF>
#include <QRegularExpression>
#include <QSize>
#include <QSizeF>
#include <QUrl>
#include <QtEndian>

// Byte arrays from this size on may share a frame body's memory; the fuzz
// build lowers it so that short inputs reach that path too.
#ifndef VELLUMO_REMOTING_SHARE_THRESHOLD
#define VELLUMO_REMOTING_SHARE_THRESHOLD (64 * 1024)
#endif

namespace Remoting {

namespace {

// Type numbers of the Qt 4 variant, which is what the servers speak; Qt 6
// keeps the same numbers for these types except the user type.
enum WireType : quint32 {
    Invalid = 0,
    Bool = 1,
    Int = 2,
    UInt = 3,
    LongLong = 4,
    ULongLong = 5,
    Double = 6,
    Char = 7,
    Map = 8,
    List = 9,
    String = 10,
    StringList = 11,
    ByteArray = 12,
    BitArray = 13,
    Date = 14,
    Time = 15,
    DateTime = 16,
    Url = 17,
    Locale = 18,
    Rect = 19,
    RectF = 20,
    Size = 21,
    SizeF = 22,
    Line = 23,
    LineF = 24,
    Point = 25,
    PointF = 26,
    RegExp = 27,
    Hash = 28,
    User = 127,
    // Core types a Qt 4 stream writes under their meta-type numbers.
    Long = 129,
    Short = 130,
    SignedChar = 131,
    ULong = 132,
    UShort = 133,
    UChar = 134,
    Float = 135,
};

// Qt 4's QRegExp::PatternSyntax, as its stream form carries it.
enum RegExpSyntax : quint8 { RegExpPattern = 0, Wildcard = 1, FixedString = 2, RegExp2 = 3, WildcardUnix = 4 };

constexpr quint32 NullLength = 0xFFFFFFFFu;

constexpr char SessionName[] = "Remoting::SessionMessage";
constexpr char RequestName[] = "Remoting::RequestMessage";
constexpr char ResponseName[] = "Remoting::ResponseMessage";
constexpr char FaultName[] = "Remoting::Fault";

// Value types of the layers above that may travel as user types, by name.
QHash<QByteArray, QMetaType> &userTypes()
{
    static QHash<QByteArray, QMetaType> types;
    return types;
}

QReadWriteLock &userTypesLock()
{
    static QReadWriteLock lock;
    return lock;
}

QMetaType admittedUserType(const QByteArray &name)
{
    QReadLocker locker(&userTypesLock());
    return userTypes().value(name);
}

// ---- writing ---------------------------------------------------------------

void writeString(QDataStream &out, const QString &s)
{
    if (s.isNull()) {
        out << NullLength;
        return;
    }
    out << quint32(s.size() * 2);
    if (s.isEmpty())
        return;
    QByteArray units(s.size() * 2, Qt::Uninitialized);
    qToBigEndian<char16_t>(s.utf16(), s.size(), units.data());
    out.writeRawData(units.constData(), units.size());
}

void writeBytes(QDataStream &out, const QByteArray &b)
{
    if (b.isNull()) {
        out << NullLength;
        return;
    }
    out << quint32(b.size());
    out.writeRawData(b.constData(), b.size());
}

void writeValueList(QDataStream &out, const QVariantList &list)
{
    out << quint32(list.size());
    for (const QVariant &v : list)
        ValueCodec::writeValue(out, v);
}

void writeUserHeader(QDataStream &out, const char *name, qsizetype length)
{
    out << quint32(User) << qint8(0) << quint32(length + 1);
    out.writeRawData(name, int(length + 1)); // with its terminating zero
}

template <qsizetype N>
void writeUserHeader(QDataStream &out, const char (&name)[N])
{
    writeUserHeader(out, name, N - 1);
}

// ---- reading ---------------------------------------------------------------

// Reads from a stream positioned on a value, never past `remaining` bytes.
// Every count or length is compared with what can still follow before
// anything is allocated for it.
class Reader
{
public:
    Reader(QDataStream &in, qint64 limit)
        : m_in(in)
        , m_remaining(limit)
    {
    }

    // Reading from an owned body: its one dominant byte array (a page or a
    // whole document) shares the body's memory instead of being copied.
    void shareLargeBytesOf(const QByteArray *body) { m_body = body; }
    qsizetype sharedEnd() const { return m_sharedEnd; }

    qint64 remaining() const { return m_remaining; }

    bool value(QVariant &v, int depth)
    {
        if (depth > ValueCodec::MaxDepth)
            return false;
        quint32 type = 0;
        qint8 isNull = 0;
        if (!u32(type) || !i8(isNull))
            return false;
        switch (type) {
        case Invalid: {
            // An invalid value still carries a string, normally the null one.
            v = QVariant();
            QString ignored;
            return string(ignored);
        }
        case Bool:
            return into<qint8>(v, [&](qint8 &b) { return i8(b); }, [](qint8 b) { return b != 0; });
        case Int:
            return into<qint32>(v, [&](qint32 &i) { return i32(i); });
        case UInt:
            return into<quint32>(v, [&](quint32 &u) { return u32(u); });
        case Double:
            return into<double>(v, [&](double &d) { return f64(d); });
        case Map:
            return into<QVariantMap>(v, [&](QVariantMap &m) { return variantMap(m, depth); });
        case List:
            return into<QVariantList>(v, [&](QVariantList &l) { return valueList(l, depth); });
        case String:
            return into<QString>(v, [&](QString &s) { return string(s); });
        case StringList:
            return into<QStringList>(v, [&](QStringList &l) { return stringList(l); });
        case ByteArray:
            return into<QByteArray>(v, [&](QByteArray &b) { return bytes(b); });
        case Url:
            return into<QByteArray>(v, [&](QByteArray &b) { return bytes(b); },
                                    [](const QByteArray &b) { return QUrl::fromEncoded(b); });
        case RectF:
            return into<QRectF>(v, [&](QRectF &r) {
                double x = 0, y = 0, w = 0, h = 0;
                const bool ok = f64(x) && f64(y) && f64(w) && f64(h);
                r = QRectF(x, y, w, h);
                return ok;
            });
        case SizeF:
            return into<QSizeF>(v, [&](QSizeF &size) {
                double w = 0, h = 0;
                const bool ok = f64(w) && f64(h);
                size = QSizeF(w, h);
                return ok;
            });
        case User:
            return userValue(v, depth);
        // The rest are read by Qt's own stream operators, which still speak
        // the Qt 4 layout at this stream version; each has a fixed size that
        // is taken from the budget first.
        case LongLong:
            return fixed<qint64>(v, 8);
        case ULongLong:
            return fixed<quint64>(v, 8);
        case Char:
            return fixed<QChar>(v, 2);
        case Date:
            return fixed<QDate>(v, 4);
        case Time:
            return fixed<QTime>(v, 4);
        case DateTime:
            return fixed<QDateTime>(v, 9);
        case Rect:
            return fixed<QRect>(v, 16);
        case Size:
            return fixed<QSize>(v, 8);
        case Line:
            return fixed<QLine>(v, 16);
        case LineF:
            return fixed<QLineF>(v, 32);
        case Point:
            return fixed<QPoint>(v, 8);
        case PointF:
            return fixed<QPointF>(v, 16);
        case Long:
            return fixed<qint64, long>(v, 8);
        case ULong:
            return fixed<quint64, unsigned long>(v, 8);
        case Short:
            return fixed<qint16, short>(v, 2);
        case UShort:
            return fixed<quint16, ushort>(v, 2);
        case SignedChar:
            return fixed<qint8, signed char>(v, 1);
        case UChar:
            return fixed<quint8, uchar>(v, 1);
        case Float:
            // Four bytes: the stream versions before Qt 4.6 knew no other size.
            return fixed<float>(v, 4);
        case BitArray:
            return into<QBitArray>(v, [&](QBitArray &b) { return bitArray(b); });
        case Locale:
            return into<QString>(v, [&](QString &s) { return string(s); },
                                 [](const QString &name) { return QLocale(name); });
        case RegExp:
            return into<QRegularExpression>(v, [&](QRegularExpression &r) { return regExp(r); });
        case Hash:
            return into<QVariantHash>(v, [&](QVariantHash &h) { return pairs(h, depth); });
        default:
            // A GUI type (a colour, a font) or a number from nowhere: its size
            // is unknown, so nothing after it can be read.
            m_unknownType = QString::number(type);
            return false;
        }
    }

    // The type that stopped the reader when the bytes up to it were sound:
    // its number, or its name for a user type. Empty for malformed input.
    QString unknownType() const { return m_unknownType; }

    // The list of values inside a message, and a list value: a short list
    // (fewer values than announced, ending with the input) is accepted.
    bool valueList(QVariantList &list, int depth)
    {
        return shortList(list, [&](QVariant &v) { return value(v, depth + 1); });
    }

private:
    // Reads a payload as T and stores it, converted, in v.
    template <typename T, typename Read, typename Convert = T (*)(const T &)>
    static bool into(QVariant &v, Read read, Convert convert = [](const T &x) { return x; })
    {
        T x{};
        if (!read(x))
            return false;
        v = QVariant::fromValue(convert(x));
        return true;
    }

    // A payload of a fixed size, read by Qt's stream operator for Wire and
    // kept as Stored.
    template <typename Wire, typename Stored = Wire>
    bool fixed(QVariant &v, qint64 size)
    {
        Wire x{};
        if (!take(size) || (m_in >> x, !ok()))
            return false;
        v = QVariant::fromValue(Stored(x));
        return true;
    }

    static constexpr quint32 ShareThreshold = VELLUMO_REMOTING_SHARE_THRESHOLD;
    static constexpr quint32 InitialReserve = 16;

    bool take(qint64 n)
    {
        if (n > m_remaining)
            return false;
        m_remaining -= n;
        return true;
    }

    bool ok() const { return m_in.status() == QDataStream::Ok; }

    bool u32(quint32 &x) { return take(4) && (m_in >> x, ok()); }
    bool i32(qint32 &x) { return take(4) && (m_in >> x, ok()); }
    bool i8(qint8 &x) { return take(1) && (m_in >> x, ok()); }
    bool f64(double &x) { return take(8) && (m_in >> x, ok()); }

    bool raw(char *data, qint64 n) { return take(n) && m_in.readRawData(data, int(n)) == n; }

    // A byte count (FF FF FF FF for the null form), then that many bytes
    // making whole units of the array's element.
    template <typename Array>
    bool counted(Array &array, quint32 unit)
    {
        quint32 length = 0;
        if (!u32(length))
            return false;
        if (length == NullLength) {
            array = Array();
            return true;
        }
        if (length % unit != 0 || length > quint64(m_remaining))
            return false;
        array = Array(qsizetype(length / unit), Qt::Uninitialized);
        return length == 0 || raw(reinterpret_cast<char *>(array.data()), length);
    }

    bool string(QString &s)
    {
        if (!counted(s, 2))
            return false;
        if (!s.isEmpty()) // data() would turn a null string into an empty one
            qFromBigEndian<char16_t>(s.utf16(), s.size(), s.data());
        return true;
    }

    bool bytes(QByteArray &b)
    {
        if (m_body && m_sharedEnd < 0 && m_remaining >= 4) {
            const QByteArray length = m_in.device()->peek(4);
            const quint32 n = length.size() == 4 ? qFromBigEndian<quint32>(length.constData()) : 0;
            if (n != NullLength && n >= ShareThreshold && n >= m_body->size() / 2 && qint64(n) + 4 <= m_remaining)
                return sharedBytes(b, n);
        }
        return counted(b, 1);
    }

    // The slice points into the body's block and holds a reference on it;
    // the byte after it becomes its terminator once decoding has finished.
    bool sharedBytes(QByteArray &b, quint32 n)
    {
        const qint64 at = m_in.device()->pos() + 4;
        if (!take(4 + qint64(n)) || m_in.skipRawData(int(4 + n)) != int(4 + n))
            return false;
        QByteArray owner = *m_body;
        QByteArray::DataPointer slice = owner.data_ptr();
        slice.ptr += at;
        slice.size = n;
        b = QByteArray(std::move(slice));
        m_sharedEnd = at + n;
        return true;
    }

    bool stringList(QStringList &list)
    {
        return shortList(list, [&](QString &s) { return string(s); });
    }

    // Lists stop early when the input ends after an element; a count beyond
    // the input is refused, and room is reserved only for what can follow.
    template <typename List, typename ReadOne>
    bool shortList(List &list, ReadOne readOne)
    {
        quint32 count = 0;
        if (!u32(count) || count > quint64(m_remaining))
            return false;
        // Room for a few elements only: every level of a nested list would
        // otherwise reserve for the whole rest of the input, so memory would
        // grow with the nesting depth times the body size. Appending grows
        // with what really arrives.
        list.reserve(qsizetype(qMin<quint32>(count, InitialReserve)));
        for (quint32 i = 0; i < count; ++i) {
            typename List::value_type element;
            if (!readOne(element))
                return false;
            list.append(element);
            if (m_remaining == 0)
                break;
        }
        return true;
    }

    bool variantMap(QVariantMap &map, int depth) { return pairs(map, depth); }

    // Maps and hashes: a count, then key strings with values. Qt 4 writes a
    // hash last entry first; the order means nothing to a reader.
    template <typename Container>
    bool pairs(Container &container, int depth)
    {
        quint32 count = 0;
        if (!u32(count) || count > quint64(m_remaining))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            QString key;
            QVariant v;
            if (!string(key) || !value(v, depth + 1))
                return false;
            container.insert(key, v);
        }
        return true;
    }

    // A bit count, then the bits in whole bytes, the first bit in the lowest
    // bit of the first byte.
    bool bitArray(QBitArray &bits)
    {
        quint32 count = 0;
        if (!u32(count))
            return false;
        const qint64 bytes = (qint64(count) + 7) / 8;
        if (bytes > m_remaining)
            return false;
        QByteArray data(qsizetype(bytes), Qt::Uninitialized);
        if (bytes > 0 && !raw(data.data(), bytes))
            return false;
        bits = QBitArray::fromBits(data.constData(), qsizetype(count));
        return true;
    }

    // Pattern, case sensitivity, pattern syntax and minimal matching, one
    // byte each after the pattern; kept as the nearest regular expression.
    bool regExp(QRegularExpression &expression)
    {
        QString pattern;
        qint8 caseSensitive = 1, syntax = 0, minimal = 0;
        if (!string(pattern) || !i8(caseSensitive) || !i8(syntax) || !i8(minimal))
            return false;
        switch (quint8(syntax)) {
        case Wildcard:
        case WildcardUnix:
            pattern = QRegularExpression::wildcardToRegularExpression(pattern);
            break;
        case FixedString:
            pattern = QRegularExpression::escape(pattern);
            break;
        default:
            break;
        }
        QRegularExpression::PatternOptions options;
        if (!caseSensitive)
            options |= QRegularExpression::CaseInsensitiveOption;
        if (minimal)
            options |= QRegularExpression::InvertedGreedinessOption;
        expression = QRegularExpression(pattern, options);
        return true;
    }

    bool userValue(QVariant &v, int depth)
    {
        quint32 length = 0;
        if (!u32(length) || length > quint64(m_remaining) || length > 256)
            return false;
        QByteArray name(qsizetype(length), Qt::Uninitialized);
        if (length > 0 && !raw(name.data(), length))
            return false;
        if (name.endsWith('\0'))
            name.chop(1);
        if (name == SessionName) {
            QString sessionId;
            if (!string(sessionId))
                return false;
            v = QVariant::fromValue(SessionMessage(sessionId));
        } else if (name == RequestName) {
            QString service, method;
            QVariantList arguments;
            if (!string(service) || !string(method) || !valueList(arguments, depth))
                return false;
            v = QVariant::fromValue(RequestMessage(service, method, arguments));
        } else if (name == ResponseName) {
            QVariant result;
            QVariantList faults;
            if (!value(result, depth + 1) || !valueList(faults, depth))
                return false;
            v = QVariant::fromValue(ResponseMessage(result, faults));
        } else if (name == FaultName) {
            qint32 code = 0;
            QString message;
            if (!i32(code) || !string(message))
                return false;
            v = QVariant::fromValue(Fault(code, message));
        } else {
            const QMetaType type = admittedUserType(name);
            if (!type.isValid())
                m_unknownType = QString::fromLatin1(name);
            return admittedValue(v, type);
        }
        return true;
    }

    // The type's own stream reader works on the body itself, which holds
    // nothing beyond the frame; what it took is then counted like any other
    // field, and a reader that ran past the value's bytes fails it. (Reading
    // a copy of the rest instead would copy the remainder of the body once
    // for every such value in it.)
    bool admittedValue(QVariant &v, QMetaType type)
    {
        QIODevice *device = m_in.device();
        if (!type.isValid() || !device)
            return false;
        const qint64 start = device->pos();
        QVariant made(type);
        if (!type.load(m_in, made.data()) || m_in.status() != QDataStream::Ok)
            return false;
        if (!take(device->pos() - start))
            return false;
        v = made;
        return true;
    }

    QDataStream &m_in;
    qint64 m_remaining;
    const QByteArray *m_body = nullptr;
    qsizetype m_sharedEnd = -1;
    QString m_unknownType;
};

} // namespace

void ValueCodec::registerMessageTypes()
{
    qRegisterMetaType<SessionMessage>(SessionName);
    qRegisterMetaType<RequestMessage>(RequestName);
    qRegisterMetaType<ResponseMessage>(ResponseName);
    qRegisterMetaType<Fault>(FaultName);
}

void ValueCodec::registerUserType(QMetaType type)
{
    if (!type.isValid() || !type.hasRegisteredDataStreamOperators())
        return;
    QWriteLocker locker(&userTypesLock());
    userTypes().insert(QByteArray(type.name()), type);
}

void ValueCodec::writeValue(QDataStream &out, const QVariant &value)
{
    const int type = value.metaType().id();
    switch (type) {
    case QMetaType::Bool:
        out << quint32(Bool) << qint8(0) << qint8(value.toBool() ? 1 : 0);
        return;
    case QMetaType::Int:
        out << quint32(Int) << qint8(0) << qint32(value.toInt());
        return;
    case QMetaType::UInt:
        out << quint32(UInt) << qint8(0) << quint32(value.toUInt());
        return;
    case QMetaType::Double:
        out << quint32(Double) << qint8(0) << value.toDouble();
        return;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        out << quint32(Map) << qint8(0) << quint32(map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            writeString(out, it.key());
            writeValue(out, it.value());
        }
        return;
    }
    case QMetaType::QVariantList:
        out << quint32(List) << qint8(0);
        writeValueList(out, value.toList());
        return;
    case QMetaType::QString: {
        const QString s = value.toString();
        out << quint32(String) << qint8(s.isNull() ? 1 : 0);
        writeString(out, s);
        return;
    }
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        out << quint32(StringList) << qint8(0) << quint32(list.size());
        for (const QString &s : list)
            writeString(out, s);
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        out << quint32(ByteArray) << qint8(b.isNull() ? 1 : 0);
        writeBytes(out, b);
        return;
    }
    case QMetaType::QUrl:
        out << quint32(Url) << qint8(0);
        writeBytes(out, value.toUrl().toEncoded());
        return;
    case QMetaType::QRectF: {
        const QRectF r = value.toRectF();
        out << quint32(RectF) << qint8(0) << r.x() << r.y() << r.width() << r.height();
        return;
    }
    case QMetaType::QSizeF: {
        const QSizeF s = value.toSizeF();
        out << quint32(SizeF) << qint8(0) << s.width() << s.height();
        return;
    }
    default:
        break;
    }

    if (type == qMetaTypeId<SessionMessage>()) {
        writeUserHeader(out, SessionName);
        writeString(out, value.value<SessionMessage>().sessionId());
    } else if (type == qMetaTypeId<RequestMessage>()) {
        const RequestMessage m = value.value<RequestMessage>();
        writeUserHeader(out, RequestName);
        writeString(out, m.service());
        writeString(out, m.method());
        writeValueList(out, m.arguments());
    } else if (type == qMetaTypeId<ResponseMessage>()) {
        const ResponseMessage m = value.value<ResponseMessage>();
        writeUserHeader(out, ResponseName);
        writeValue(out, m.result());
        writeValueList(out, m.faults());
    } else if (type == qMetaTypeId<Fault>()) {
        const Fault f = value.value<Fault>();
        writeUserHeader(out, FaultName);
        out << qint32(f.code());
        writeString(out, f.message());
    } else if (const QMetaType user = admittedUserType(value.metaType().name());
               user.isValid() && user == value.metaType()) {
        const QByteArray name(user.name());
        writeUserHeader(out, name.constData(), name.size());
        user.save(out, value.constData());
    } else {
        if (value.isValid())
            qWarning() << "Remoting::ValueCodec: no wire encoding for" << value.metaType().name();
        out << quint32(Invalid) << qint8(1);
        writeString(out, QString());
    }
}

QByteArray ValueCodec::encode(const QVariant &value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(WireVersion);
    writeValue(out, value);
    return bytes;
}

bool ValueCodec::readValue(QDataStream &in, qint64 limit, QVariant *value, qint64 *consumed, QString *unknownType)
{
    Reader reader(in, limit);
    QVariant v;
    const bool ok = reader.value(v, 0);
    if (consumed)
        *consumed = limit - reader.remaining();
    if (unknownType)
        *unknownType = ok ? QString() : reader.unknownType();
    *value = ok ? v : QVariant();
    return ok;
}

bool ValueCodec::decodeBody(QByteArray &&body, QVariant *value, QString *unknownType)
{
    QByteArray owned = std::move(body);
    // Only a block this function alone owns may be shared with the value and
    // written to (raw data and shared arrays are decoded by copying).
    if (!owned.isDetached())
        return decode(owned, value, unknownType);

    bool ok = false;
    qsizetype sharedEnd = -1;
    {
        QBuffer buffer(&owned);
        buffer.open(QIODevice::ReadOnly);
        QDataStream in(&buffer);
        in.setVersion(WireVersion);
        Reader reader(in, owned.size());
        reader.shareLargeBytesOf(&owned);
        QVariant v;
        ok = reader.value(v, 0);
        sharedEnd = reader.sharedEnd();
        *value = ok ? v : QVariant();
        if (unknownType)
            *unknownType = ok ? QString() : reader.unknownType();
    }
    // A byte array ends with a zero byte; the shared slice's is the first
    // byte after it, which nothing reads any more.
    if (ok && sharedEnd >= 0 && sharedEnd < owned.size())
        const_cast<char *>(owned.constData())[sharedEnd] = '\0';
    return ok;
}

bool ValueCodec::decode(const QByteArray &bytes, QVariant *value, QString *unknownType)
{
    QDataStream in(bytes);
    in.setVersion(WireVersion);
    return readValue(in, bytes.size(), value, nullptr, unknownType);
}

} // namespace Remoting
