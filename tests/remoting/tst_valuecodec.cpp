// The wire encoding against byte vectors written out by hand from the format
// tables, in both directions, and the decoder's refusal of malformed input.

#include "remoting/fault.h"
#include "remoting/requestmessage.h"
#include "remoting/responsemessage.h"
#include "remoting/sessionmessage.h"
#include "remoting/valuecodec.h"

#include <QRectF>
#include <QSizeF>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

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
        QTest::newRow("unknown type number") << hex("00000004 00 0000000000000001");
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
