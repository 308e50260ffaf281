// The wire encoding against byte vectors written out by hand from the format
// tables, in both directions, and the decoder's refusal of malformed input.

#include "remoting/fault.h"
#include "remoting/requestmessage.h"
#include "remoting/responsemessage.h"
#include "remoting/sessionmessage.h"
#include "remoting/valuecodec.h"

#include <QBitArray>
#include <QDateTime>
#include <QLine>
#include <QLocale>
#include <QRect>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <malloc.h>

using namespace Remoting;

// A value type of a layer above, with its own stream form (a page number and
// a string), as search results travel.
struct PageNote {
    qint32 page = 0;
    QString note;
    bool operator==(const PageNote &o) const { return page == o.page && note == o.note; }
};
QDataStream &operator<<(QDataStream &out, const PageNote &n) { return out << n.page << n.note; }
QDataStream &operator>>(QDataStream &in, PageNote &n) { return in >> n.page >> n.note; }
Q_DECLARE_METATYPE(PageNote)

// Registered with the type system but never admitted to the wire.
struct Unadmitted {
    qint32 x = 0;
};
QDataStream &operator<<(QDataStream &out, const Unadmitted &u) { return out << u.x; }
QDataStream &operator>>(QDataStream &in, Unadmitted &u) { return in >> u.x; }
Q_DECLARE_METATYPE(Unadmitted)

namespace {

constexpr char ListHeaderOfTwo[] = "00000009 00 00000002";

// Hex with blanks and line breaks for readability; '|' separates fields.
QByteArray hex(const char *text)
{
    QByteArray clean(text);
    clean.replace(' ', "").replace('|', "").replace('\n', "");
    return QByteArray::fromHex(clean);
}

// User type headers: 127, not null, name length with its zero, name, zero.
const char RequestHeader[] = "0000007f 00 | 00000019 52656d6f74696e673a3a526571756573744d657373616765 00";
const char ResponseHeader[] = "0000007f 00 | 0000001a 52656d6f74696e673a3a526573706f6e73654d657373616765 00";
const char FaultHeader[] = "0000007f 00 | 00000010 52656d6f74696e673a3a4661756c74 00";
const char SessionHeader[] = "0000007f 00 | 00000019 52656d6f74696e673a3a53657373696f6e4d657373616765 00";
const char InvalidValue[] = "00000000 01 ffffffff";

QByteArray join(std::initializer_list<const char *> parts)
{
    QByteArray out;
    for (const char *p : parts)
        out += hex(p);
    return out;
}

// A value tag (type, not null) followed by a payload that Qt's own stream
// operator writes at the Qt 4.4 stream version: the layout the old servers
// produce, from the library that defined it.
template <typename T>
QByteArray qt4Value(quint32 type, const T &payload)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_4);
    out << type << qint8(0) << payload;
    return bytes;
}

// Bytes held by the allocator, mapped blocks included.
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
}

} // namespace

class tst_ValueCodec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        ValueCodec::registerMessageTypes();
    }

    void bothDirections_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QVariant>("value");

        QTest::newRow("version check request")
            << join({RequestHeader,
                     "00000008 0055007300650072",                                       // "User"
                     "00000018 0063006800650063006b00560065007200730069006f006e",       // "checkVersion"
                     "00000001 | 00000002 00 00003538"})                                // [int 13624]
            << QVariant::fromValue(RequestMessage(QStringLiteral("User"), QStringLiteral("checkVersion"),
                                                  {QVariant(13624)}));
        QTest::newRow("response without faults")
            << join({ResponseHeader, "00000002 00 00000007", "00000000"})
            << QVariant::fromValue(ResponseMessage(QVariant(7)));
        QTest::newRow("response with fault 201")
            << join({ResponseHeader, InvalidValue, "00000001",
                     FaultHeader, "000000c9 | 0000000c 00440065006e006900650064"})       // 201, "Denied"
            << QVariant::fromValue(ResponseMessage(
                   QVariant(), {QVariant::fromValue(Fault(201, QStringLiteral("Denied")))}));
        QTest::newRow("session")
            << join({SessionHeader, "00000002 0061"})
            << QVariant::fromValue(SessionMessage(QStringLiteral("a")));
        QTest::newRow("invalid") << hex(InvalidValue) << QVariant();
        QTest::newRow("bool") << hex("00000001 00 01") << QVariant(true);
        QTest::newRow("int") << hex("00000002 00 ffffffff") << QVariant(-1);
        QTest::newRow("uint page") << hex("00000003 00 0000000c") << QVariant(12u);
        QTest::newRow("double") << hex("00000006 00 3ff8000000000000") << QVariant(1.5);
        QTest::newRow("null string") << hex("0000000a 01 ffffffff") << QVariant(QString());
        QTest::newRow("empty string") << hex("0000000a 00 00000000") << QVariant(QLatin1String(""));
        QTest::newRow("url")
            << hex("00000011 00 00000018 687474703a2f2f6578616d706c652e6f72672f6125323062")
            << QVariant(QUrl(QStringLiteral("http://example.org/a%20b")));
        QTest::newRow("map")
            << hex("00000008 00 00000002 | 00000002 0061 00000002 00 00000001"
                   "| 00000002 0062 0000000a 00 00000002 0078")
            << QVariant(QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("x")}});
        QTest::newRow("list")
            << hex("00000009 00 00000002 | 00000001 00 00 | 0000000a 00 00000002 0078")
            << QVariant(QVariantList{false, QStringLiteral("x")});
        QTest::newRow("string list")
            << hex("0000000b 00 00000002 | 00000002 0061 | ffffffff")
            << QVariant(QStringList{QStringLiteral("a"), QString()});
        QTest::newRow("rectf")
            << hex("00000014 00 3ff8000000000000 4000000000000000 4008000000000000 4010000000000000")
            << QVariant(QRectF(1.5, 2, 3, 4));
        QTest::newRow("sizef")
            << hex("00000016 00 4082980000000000 408a500000000000") << QVariant(QSizeF(595, 842));
        QTest::newRow("byte array") << hex("0000000c 00 00000004 25504446") << QVariant(QByteArray("%PDF"));
        QTest::newRow("null byte array") << hex("0000000c 01 ffffffff") << QVariant(QByteArray());
    }

    void bothDirections()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QVariant, value);

        QCOMPARE(ValueCodec::encode(value).toHex(' '), wire.toHex(' '));

        QVariant decoded;
        QVERIFY(ValueCodec::decode(wire, &decoded));
        QCOMPARE(decoded.metaType(), value.metaType());
        QCOMPARE(decoded, value);

        QVariant fromBody;
        QVERIFY(ValueCodec::decodeBody(QByteArray(wire.constData(), wire.size()), &fromBody));
        QCOMPARE(fromBody, value);
    }

    void nullAndEmptyStringStayApart()
    {
        QVariant null, empty;
        QVERIFY(ValueCodec::decode(hex("0000000a 01 ffffffff"), &null));
        QVERIFY(ValueCodec::decode(hex("0000000a 00 00000000"), &empty));
        QVERIFY(null.toString().isNull());
        QVERIFY(empty.toString().isEmpty());
        QVERIFY(!empty.toString().isNull());
    }

    void emptyFaultListIsSuccess()
    {
        QVariant v;
        QVERIFY(ValueCodec::decode(join({ResponseHeader, InvalidValue, "00000000"}), &v));
        const ResponseMessage response = v.value<ResponseMessage>();
        QVERIFY(response.faults().isEmpty());
        QVERIFY(!response.result().isValid());
    }

    void faultTravelsAsUserType()
    {
        QVariant v;
        QVERIFY(ValueCodec::decode(join({ResponseHeader, InvalidValue, "00000001", FaultHeader,
                                         "000000c9 0000000c 00440065006e006900650064"}),
                                   &v));
        const QVariantList faults = v.value<ResponseMessage>().faults();
        QCOMPARE(faults.size(), 1);
        QCOMPARE(faults.first().metaType().name(), "Remoting::Fault");
        QCOMPARE(faults.first().value<Fault>().code(), 201);
    }

    void admittedUserTypeTravelsByItsOwnStreamForm()
    {
        qRegisterMetaType<PageNote>("PageNote");
        ValueCodec::registerUserType(QMetaType::fromType<PageNote>());
        // type 127, not null, name "PageNote" with its zero, then the fields;
        // bytes after the value belong to the next one and stay unread.
        const QByteArray bytes = hex("0000007f 00 00000009 50616765 4e6f7465 00 | 00000003 | 00000004 00680069");
        QCOMPARE(ValueCodec::encode(QVariant::fromValue(PageNote{3, "hi"})), bytes);
        QVariant v;
        QVERIFY(ValueCodec::decode(bytes, &v));
        QCOMPARE(v.value<PageNote>(), (PageNote{3, "hi"}));
        QVERIFY(ValueCodec::decode(join({ListHeaderOfTwo, "0000007f 00 00000009 50616765 4e6f7465 00 00000003 ffffffff",
                                         "00000002 00 00000007"}),
                                   &v));
        QCOMPARE(v.toList().size(), 2);
        QCOMPARE(v.toList().at(1), QVariant(7));

        // Cut short inside the type's own fields: refused, nothing read past the end.
        QVERIFY(!ValueCodec::decode(bytes.left(bytes.size() - 3), &v));
        QVERIFY(!v.isValid());
    }

    void unadmittedUserTypeIsRefused()
    {
        qRegisterMetaType<Unadmitted>("Unadmitted");
        QVariant v;
        QVERIFY(!ValueCodec::decode(hex("0000007f 00 0000000b 556e61646d6974746564 00 | 00000001"), &v));
        QVERIFY(!v.isValid());
    }

    // Lists that end with the input are cut short without error: the list
    // value itself and the lists inside messages.
    void shortListIsAccepted_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<int>("expected");
        QTest::newRow("list value")
            << hex("00000009 00 00000005 | 00000002 00 00000001 | 00000002 00 00000002") << 2;
        QTest::newRow("request arguments")
            << join({RequestHeader, "00000008 0055007300650072 00000000",
                     "00000005 | 00000002 00 00000001 | 00000002 00 00000002"})
            << 2;
    }

    void shortListIsAccepted()
    {
        QFETCH(QByteArray, wire);
        QFETCH(int, expected);
        QVariant v;
        QVERIFY(ValueCodec::decode(wire, &v));
        const QVariantList list = v.metaType().id() == QMetaType::QVariantList
            ? v.toList()
            : v.value<RequestMessage>().arguments();
        QCOMPARE(list, (QVariantList{1, 2}).mid(0, expected));
    }

    void mapPairsInAnyOrder()
    {
        QVariant v;
        QVERIFY(ValueCodec::decode(hex("00000008 00 00000002 | 00000002 0062 00000002 00 00000002"
                                       "| 00000002 0061 00000002 00 00000001"),
                                   &v));
        QCOMPARE(v.toMap(), (QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}));
    }

    void malformedInputIsRefused_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated type") << hex("000000");
        QTest::newRow("truncated int") << hex("00000002 00 0000");
        QTest::newRow("unknown type number") << hex("00000040 00 0000000000000001");
        QTest::newRow("string longer than input") << hex("0000000a 00 7ffffffe 0061");
        QTest::newRow("odd string length") << hex("0000000a 00 00000003 006100");
        QTest::newRow("byte array longer than input") << hex("0000000c 00 fffffff0 25504446");
        QTest::newRow("list count beyond input") << hex("00000009 00 ffffff00 00000002 00 00000001");
        QTest::newRow("map count beyond input") << hex("00000008 00 00100000 00000002 0061");
        QTest::newRow("map missing a pair") << hex("00000008 00 00000002 00000002 0061 00000002 00 00000001");
        QTest::newRow("unregistered user type") << hex("0000007f 00 00000004 466f6f00 00000000");
        QTest::newRow("user type name beyond input") << hex("0000007f 00 7fffffff 52656d");
        QTest::newRow("fault without message") << hex(FaultHeader) + hex("000000c9");

        QByteArray deep;
        for (int i = 0; i < 10000; ++i)
            deep += hex("00000009 00 00000001");
        QTest::newRow("nesting without end") << deep;
    }

    void malformedInputIsRefused()
    {
        QFETCH(QByteArray, wire);
        QVariant v = QStringLiteral("stale");
        QVERIFY(!ValueCodec::decode(wire, &v));
        QVERIFY(!v.isValid());
    }

    // Every core type of the Qt 4 variant that a server may put into an
    // answer, each payload written by Qt itself at the old stream version,
    // plus hand-written vectors where the layout is easy to get wrong.
    void qt4CoreTypes_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QVariant>("value");

        const QDate date(2009, 3, 14);
        const QTime time(13, 45, 30, 250);
        QTest::newRow("long long") << qt4Value(4, qint64(-5000000000)) << QVariant::fromValue(qint64(-5000000000));
        QTest::newRow("unsigned long long")
            << qt4Value(5, quint64(18000000000000000000u)) << QVariant::fromValue(quint64(18000000000000000000u));
        QTest::newRow("char") << qt4Value(7, QChar(0x416)) << QVariant::fromValue(QChar(0x416));
        QBitArray bits(11);
        bits.setBit(0);
        bits.setBit(9);
        QTest::newRow("bit array") << qt4Value(13, bits) << QVariant(bits);
        QTest::newRow("bit array by hand") << hex("0000000d 00 | 0000000b | 01 02") << QVariant(bits);
        QTest::newRow("date") << qt4Value(14, date) << QVariant(date);
        QTest::newRow("date by hand") << hex("0000000e 00 | 00253d8c") << QVariant(QDate(1970, 1, 1));
        QTest::newRow("null date") << qt4Value(14, QDate()) << QVariant(QDate());
        QTest::newRow("time") << qt4Value(15, time) << QVariant(time);
        QTest::newRow("time by hand") << hex("0000000f 00 | 000003e8") << QVariant(QTime(0, 0, 1));
        QTest::newRow("date-time local") << qt4Value(16, QDateTime(date, time)) << QVariant(QDateTime(date, time));
        QTest::newRow("date-time UTC") << qt4Value(16, QDateTime(date, time, Qt::UTC))
                                       << QVariant(QDateTime(date, time, Qt::UTC));
        // Qt 4 writes its private time spec: 2 is UTC.
        QTest::newRow("date-time UTC by hand") << hex("00000010 00 | 00253d8c | 000003e8 | 02")
                                               << QVariant(QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1), Qt::UTC));
        QTest::newRow("locale") << qt4Value(18, QLocale(QLocale::German, QLocale::Austria))
                                << QVariant(QLocale(QLocale::German, QLocale::Austria));
        QTest::newRow("rect") << qt4Value(19, QRect(1, -2, 30, 40)) << QVariant(QRect(1, -2, 30, 40));
        // left, top, right, bottom: right and bottom are inclusive.
        QTest::newRow("rect by hand") << hex("00000013 00 | 00000001 00000002 0000000a 00000014")
                                      << QVariant(QRect(QPoint(1, 2), QPoint(10, 20)));
        QTest::newRow("size") << qt4Value(21, QSize(595, 842)) << QVariant(QSize(595, 842));
        QTest::newRow("line") << qt4Value(23, QLine(1, 2, 3, 4)) << QVariant(QLine(1, 2, 3, 4));
        QTest::newRow("line f") << qt4Value(24, QLineF(0.5, 1, 2, 4.25)) << QVariant(QLineF(0.5, 1, 2, 4.25));
        QTest::newRow("point") << qt4Value(25, QPoint(-7, 9)) << QVariant(QPoint(-7, 9));
        QTest::newRow("point f") << qt4Value(26, QPointF(1.5, -2)) << QVariant(QPointF(1.5, -2));
        // Pattern, then case sensitivity, syntax and minimal matching.
        QTest::newRow("reg exp") << hex("0000001b 00 | 00000006 0061 002e 0062 | 00 00 00")
                                 << QVariant(QRegularExpression(QStringLiteral("a.b"),
                                                                QRegularExpression::CaseInsensitiveOption));
        QTest::newRow("reg exp fixed string") << hex("0000001b 00 | 00000006 0061 002e 0062 | 01 02 00")
                                              << QVariant(QRegularExpression(QStringLiteral("a\\.b")));
        QTest::newRow("hash")
            << hex("0000001c 00 00000002 | 00000002 0062 00000002 00 00000002 | 00000002 0061 0000000a 00 00000002 0078")
            << QVariant(QVariantHash{{QStringLiteral("a"), QStringLiteral("x")}, {QStringLiteral("b"), 2}});
        // The extended core types go under their own numbers.
        QTest::newRow("long") << qt4Value(129, qint64(-3)) << QVariant::fromValue(long(-3));
        QTest::newRow("short") << qt4Value(130, qint16(-300)) << QVariant::fromValue(short(-300));
        QTest::newRow("signed char") << qt4Value(131, qint8(-5)) << QVariant::fromValue<signed char>(-5);
        QTest::newRow("unsigned long") << qt4Value(132, quint64(7)) << QVariant::fromValue(ulong(7));
        QTest::newRow("unsigned short") << qt4Value(133, quint16(65000)) << QVariant::fromValue(ushort(65000));
        QTest::newRow("unsigned char") << qt4Value(134, quint8(250)) << QVariant::fromValue(uchar(250));
        QTest::newRow("float") << qt4Value(135, 1.5f) << QVariant::fromValue(1.5f);
        QTest::newRow("float is four bytes") << hex("00000087 00 | 3fc00000") << QVariant::fromValue(1.5f);
    }

    void qt4CoreTypes()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QVariant, value);
        QVariant decoded;
        QString unknown;
        QVERIFY(ValueCodec::decode(wire, &decoded, &unknown));
        QVERIFY(unknown.isEmpty());
        QCOMPARE(decoded.metaType(), value.metaType());
        QCOMPARE(decoded, value);

        // Inside a map of an answer, followed by a key the reader uses: the
        // value takes exactly its own bytes.
        QByteArray map = hex("00000008 00 00000002 | 00000004 0078 0078") + wire
                       + hex("00000004 0070 0063 | 00000003 00 00000007");
        QVERIFY(ValueCodec::decode(map, &decoded));
        QCOMPARE(decoded.toMap().value(QStringLiteral("pc")), QVariant(7u));

        // One byte short: refused, not read past the end.
        QVERIFY(!ValueCodec::decode(wire.left(wire.size() - 1), &decoded));
    }

    // A type the reader cannot size stops the value and is named; sound
    // bytes cut short name nothing.
    void unknownTypeIsNamed_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("unknown");
        QTest::newRow("colour") << hex("00000043 00 | 01 ffff 0000 ffff 0000 0000") << QStringLiteral("67");
        QTest::newRow("beyond the extended types") << hex("00000088 00 | 00000000") << QStringLiteral("136");
        QTest::newRow("user type") << hex("0000007f 00 00000004 466f6f00 00000000") << QStringLiteral("Foo");
        QTest::newRow("colour in a map in an answer")
            << join({ResponseHeader, "00000008 00 00000001 | 00000002 0063 | 00000043 00 01 ffff 0000 ffff 0000 0000",
                     "00000000"})
            << QStringLiteral("67");
        QTest::newRow("truncated") << hex("00000002 00 0000") << QString();
    }

    void unknownTypeIsNamed()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QString, unknown);
        QVariant v;
        QString named = QStringLiteral("stale");
        QVERIFY(!ValueCodec::decode(wire, &v, &named));
        QCOMPARE(named, unknown);
        named = QStringLiteral("stale");
        QVERIFY(!ValueCodec::decodeBody(QByteArray(wire.constData(), wire.size()), &v, &named));
        QCOMPARE(named, unknown);
    }

    // Lists nested to the depth limit, each announcing as many elements as
    // the rest of the body could hold, around an 8 MB page: memory follows
    // the bytes, not the announced counts times the depth.
    void nestedListsStayWithinTheirBytes()
    {
        constexpr int Page = 8 << 20;
        QByteArray body;
        for (int level = 0; level < ValueCodec::MaxDepth; ++level)
            body += hex("00000009 00 00100000");
        body += hex("0000000c 00 00800000") + QByteArray(Page, 'p');

        const qint64 before = heapInUse();
        QVariant v;
        QVERIFY(ValueCodec::decodeBody(std::move(body), &v));
        const qint64 held = heapInUse() - before;
        QVERIFY2(held < 4 * qint64(Page), qPrintable(QStringLiteral("%1 bytes held").arg(held)));

        QVariant inner = v;
        for (int level = 0; level < ValueCodec::MaxDepth; ++level)
            inner = inner.toList().value(0);
        QCOMPARE(inner.toByteArray().size(), Page);
    }

    void valueDoesNotReadPastItsLimit()
    {
        // The next frame's bytes follow a body in the same stream.
        const QByteArray body = hex("0000000c 00 00000004 25504446");
        QByteArray stream = body + hex("efadbc35");
        QDataStream in(stream);
        in.setVersion(ValueCodec::WireVersion);
        QVariant v;
        qint64 consumed = 0;
        QVERIFY(!ValueCodec::readValue(in, body.size() - 1, &v, &consumed));
        QVERIFY(consumed <= body.size() - 1);
    }
};

QTEST_GUILESS_MAIN(tst_ValueCodec)
#include "tst_valuecodec.moc"
