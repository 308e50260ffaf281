// Framing: frames written by one end and read by the other however the bytes
// are split, progress, the recovery from a stream out of step, and replay of
// inputs that once upset the reader.

#include "feeddevice.h"
#include "remoting/fault.h"
#include "remoting/protocol.h"
#include "remoting/valuecodec.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QtEndian>

using namespace Remoting;

namespace {

QByteArray frame(qint32 id, const QByteArray &body, quint32 signature = Protocol::Signature)
{
    QByteArray header(Protocol::HeaderSize, Qt::Uninitialized);
    qToBigEndian<quint32>(signature, header.data());
    qToBigEndian<qint32>(id, header.data() + 4);
    qToBigEndian<quint32>(quint32(body.size()), header.data() + 8);
    return header + body;
}

QByteArray responseBody(const QVariant &result)
{
    return ValueCodec::encode(QVariant::fromValue(ResponseMessage(result)));
}

} // namespace

class tst_Protocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void writesOneFramePerMessage()
    {
        FeedDevice device;
        Protocol protocol(&device);
        const RequestMessage request(QStringLiteral("User"), QStringLiteral("checkVersion"), {13624});
        protocol.sendRequestMessage(7, request);

        const QByteArray body = ValueCodec::encode(QVariant::fromValue(request));
        const QByteArray expected = QByteArray::fromHex("efadbc35 00000007").replace(' ', "")
            + QByteArray::fromHex(QByteArray::number(qulonglong(body.size()), 16).rightJustified(8, '0'))
            + body;
        QCOMPARE(device.written().toHex(' '), expected.toHex(' '));
    }

    void bothEndsUnderstandEachOther()
    {
        FeedDevice clientSide, serverSide;
        Protocol client(&clientSide), server(&serverSide);
        QSignalSpy sessions(&server, &Protocol::sessionReceived);
        QSignalSpy requests(&server, &Protocol::requestReceived);
        QSignalSpy responses(&client, &Protocol::responseReceived);

        client.sendSessionMessage(2, SessionMessage(QStringLiteral("{s}")));
        serverSide.push(clientSide.written());
        clientSide.clearWritten();
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions.first().at(0).toInt(), 2);
        QCOMPARE(sessions.first().at(1).value<SessionMessage>().sessionId(), QStringLiteral("{s}"));

        const RequestMessage request(QStringLiteral("Document"), QStringLiteral("getPage"), {3u});
        client.sendRequestMessage(1, request);
        serverSide.push(clientSide.written());
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().at(1).value<RequestMessage>(), request);

        const ResponseMessage response(QVariant(), {QVariant::fromValue(Fault(201, QStringLiteral("no")))});
        server.sendResponseMessage(1, response);
        clientSide.push(serverSide.written());
        QCOMPARE(responses.size(), 1);
        QCOMPARE(responses.first().at(0).toInt(), 1);
        QCOMPARE(responses.first().at(1).value<ResponseMessage>(), response);
    }

    void responseFromAnotherThreadIsWrittenOnTheDevicesThread()
    {
        FeedDevice device;
        Protocol protocol(&device);
        QThread *worker = QThread::create([&protocol] {
            protocol.sendResponseMessage(5, ResponseMessage(QVariant(1)));
        });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        QVERIFY(device.written().isEmpty());
        QTRY_COMPARE(device.written(), frame(5, responseBody(1)));
    }

    void splitIntoPieces_data()
    {
        QTest::addColumn<int>("pieceSize");
        QTest::newRow("1 byte") << 1;
        QTest::newRow("5 bytes") << 5;
        QTest::newRow("header size") << 12;
        QTest::newRow("1460 bytes") << 1460;
    }

    void splitIntoPieces()
    {
        QFETCH(int, pieceSize);
        FeedDevice device;
        Protocol protocol(&device);
        QSignalSpy responses(&protocol, &Protocol::responseReceived);
        QSignalSpy progress(&protocol, &Protocol::downloadProgress);

        const QByteArray bytes = frame(9, responseBody(QByteArray(4000, 'p')));
        device.pushInPieces(bytes.left(bytes.size() - 1), pieceSize);
        QCOMPARE(responses.size(), 0);
        device.push(bytes.right(1));
        QCOMPARE(responses.size(), 1);
        QCOMPARE(responses.first().at(1).value<ResponseMessage>().result().toByteArray(),
                 QByteArray(4000, 'p'));

        // Progress for every piece that completes the header or adds to the body.
        const int total = bytes.size() - Protocol::HeaderSize;
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), (QVariantList{9, total, total}));
        for (const QVariantList &p : std::as_const(progress))
            QVERIFY(p.at(1).toInt() <= p.at(2).toInt());
    }

    // A page or document that makes up most of a body keeps the body's
    // memory; it must still behave as an ordinary, terminated byte array,
    // and what follows it in the body must still be read.
    void largeResultSharesTheBody()
    {
        FeedDevice device;
        Protocol protocol(&device);
        QSignalSpy responses(&protocol, &Protocol::responseReceived);
        QByteArray pdf(200 * 1024, 'p');
        pdf[0] = '%';
        const ResponseMessage sent(pdf, {QVariant::fromValue(Fault(7, QStringLiteral("after")))});
        device.pushInPieces(frame(1, ValueCodec::encode(QVariant::fromValue(sent))), 1460);
        QCOMPARE(responses.size(), 1);

        const ResponseMessage received = responses.takeFirst().at(1).value<ResponseMessage>();
        QCOMPARE(received, sent);
        QByteArray result = received.result().toByteArray();
        QCOMPARE(result.constData()[result.size()], '\0');
        result.append("tail");
        QVERIFY(result.endsWith("ptail"));
        QCOMPARE(received.result().toByteArray(), pdf);
    }

    // A dropped channel is reconnected with the same protocol object: half a
    // frame from the old connection must not prefix the new one.
    void partialFrameIsForgottenWhenTheDeviceCloses()
    {
        FeedDevice device;
        Protocol protocol(&device);
        QSignalSpy responses(&protocol, &Protocol::responseReceived);
        device.push(frame(1, responseBody(1)).left(20));
        device.close();
        device.open(QIODevice::ReadWrite);
        device.push(frame(2, responseBody(2)));
        QCOMPARE(responses.size(), 1);
        QCOMPARE(responses.first().at(0).toInt(), 2);
        QCOMPARE(responses.first().at(1).value<ResponseMessage>().result(), QVariant(2));
    }

    void progressCountsBodyBytes()
    {
        FeedDevice device;
        Protocol protocol(&device);
        QSignalSpy progress(&protocol, &Protocol::downloadProgress);
        const QByteArray bytes = frame(4, QByteArray(1000, 'x'));
        device.push(bytes.left(Protocol::HeaderSize + 400));
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress.first(), (QVariantList{4, 400, 1000}));
    }

    void twoFramesInOnePacketArriveOnSeparateTurns()
    {
        FeedDevice device;
        Protocol protocol(&device);
        QSignalSpy responses(&protocol, &Protocol::responseReceived);
        device.push(frame(1, responseBody(1)) + frame(2, responseBody(2)));
        QCOMPARE(responses.size(), 1);
        QCOMPARE(responses.at(0).at(0).toInt(), 1);
        QTRY_COMPARE(responses.size(), 2);
        QCOMPARE(responses.at(1).at(0).toInt(), 2);
    }

    void partOfNextFrameWaits()
    {
        FeedDevice device;
        Protocol protocol(&device);
        QSignalSpy responses(&protocol, &Protocol::responseReceived);
        const QByteArray second = frame(2, responseBody(2));
        device.push(frame(1, responseBody(1)) + second.left(5));
        QCOMPARE(responses.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(responses.size(), 1);
        QCOMPARE(device.bytesAvailable(), 5);
        device.push(second.mid(5));
        QCOMPARE(responses.size(), 2);
    }

    // A frame announcing more than the limit is refused from its header:
    // the sender hears why, and the channel closes without reading the body.
    void oversizeFrameIsRefusedUnread()
    {
        FeedDevice device;
        Protocol protocol(&device);
        QCOMPARE(protocol.maxFrameLength(), qint64(64) * 1024 * 1024);
        QSignalSpy undecodable(&protocol, &Protocol::undecodableReceived);
        QSignalSpy progress(&protocol, &Protocol::downloadProgress);
        QByteArray header(Protocol::HeaderSize, Qt::Uninitialized);
        qToBigEndian<quint32>(Protocol::Signature, header.data());
        qToBigEndian<qint32>(5, header.data() + 4);
        qToBigEndian<quint32>(65 * 1024 * 1024, header.data() + 8);
        device.push(header + QByteArray(1000, 'x'));
        QCOMPARE(undecodable.size(), 1);
        QCOMPARE(undecodable.first().at(0).toInt(), 5);
        QCOMPARE(undecodable.first().at(1).toString(),
                 QStringLiteral("it is 65.0 MB long, more than the 64.0 MB an answer may be"));
        QVERIFY(progress.isEmpty());
        QVERIFY(!device.isOpen());
    }

    // Large bodies are decoded off the device's thread; answers still come
    // in the order their frames arrived, small ones after large ones.
    void largeBodiesAreDecodedElsewhereInOrder()
    {
        FeedDevice device;
        Protocol protocol(&device);
        QSignalSpy responses(&protocol, &Protocol::responseReceived);
        const QStringList many(40000, QStringLiteral("hit"));
        const QByteArray large = frame(1, responseBody(many));
        QVERIFY(large.size() > Protocol::OffThreadLength);
        device.push(large + frame(2, responseBody(2)));
        QCOMPARE(responses.size(), 0);
        QTRY_COMPARE(responses.size(), 2);
        QCOMPARE(responses.at(0).at(0).toInt(), 1);
        QCOMPARE(responses.at(0).at(1).value<ResponseMessage>().result().toStringList(), many);
        QCOMPARE(responses.at(1).at(0).toInt(), 2);
    }

    // A stream out of step cannot be trusted again: the channel is closed so
    // that its requests are retried on a fresh one.
    void streamOutOfStepClosesTheChannel_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("debugMessage");
        QTest::newRow("zero signature")
            << QByteArray(12, '\0')
            << QStringLiteral("Remoting::Protocol::read protocol error. wrong signature:  0");
        QTest::newRow("string longer than its body")
            << frame(3, QByteArray::fromHex("0000000a007ffffffe0061"))
            << QStringLiteral("Remoting::Protocol::read protocol error. undecodable message, id: 3");
    }

    void streamOutOfStepClosesTheChannel()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, debugMessage);
        FeedDevice device;
        Protocol protocol(&device);
        QSignalSpy responses(&protocol, &Protocol::responseReceived);
        QTest::ignoreMessage(QtDebugMsg, qPrintable(debugMessage));
        device.push(bytes + frame(1, responseBody(1)));
        QVERIFY(!device.isOpen());
        QCoreApplication::processEvents();
        QCOMPARE(responses.size(), 0);
    }

    // A value of a type the reader cannot size (an unregistered user type,
    // a colour) loses only its own frame: the length still says where the
    // next one starts, and the sender of that id is told.
    void unknownTypeSkipsOnlyItsFrame_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("type");
        QTest::newRow("unregistered user type")
            << QByteArray::fromHex("0000007f00000000044d79540000000000") << QStringLiteral("MyT");
        QTest::newRow("colour as the result")
            << QByteArray::fromHex("0000007f00" "0000001a" "52656d6f74696e673a3a526573706f6e73654d657373616765" "00"
                                   "0000004300" "01ffff0000ffff00000000" "00000000")
            << QStringLiteral("67");
    }

    void unknownTypeSkipsOnlyItsFrame()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, type);
        FeedDevice device;
        Protocol protocol(&device);
        QSignalSpy responses(&protocol, &Protocol::responseReceived);
        QSignalSpy undecodable(&protocol, &Protocol::undecodableReceived);
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable(QStringLiteral("Remoting::Protocol::read unreadable type in message, id: 3 type: ")
                                        + type));
        device.push(frame(3, body) + frame(4, responseBody(4)));
        QCOMPARE(undecodable.size(), 1);
        QCOMPARE(undecodable.first().at(0).toInt(), 3);
        QVERIFY(undecodable.first().at(1).toString().contains(type));
        QTRY_COMPARE(responses.size(), 1);
        QCOMPARE(responses.first().at(0).toInt(), 4);
        QVERIFY(device.isOpen());
    }

    void otherValuesAreDropped()
    {
        FeedDevice device;
        Protocol protocol(&device);
        QSignalSpy responses(&protocol, &Protocol::responseReceived);
        device.push(frame(1, ValueCodec::encode(QStringLiteral("not a message"))) + frame(2, responseBody(2)));
        QTRY_COMPARE(responses.size(), 1);
        QCOMPARE(responses.first().at(0).toInt(), 2);
        QVERIFY(device.isOpen());
    }

    // Inputs the fuzz target once found: the first byte is the packet size,
    // the rest the stream. Neither the decoder nor the reader may trip.
    void fuzzRegressions_data()
    {
        QTest::addColumn<QByteArray>("input");
        const QDir dir(QFINDTESTDATA("data"));
        const QStringList files = dir.entryList({QStringLiteral("fuzz-*.bin")}, QDir::Files);
        if (files.isEmpty())
            QTest::newRow("none") << QByteArray("\x01");
        for (const QString &name : files) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QTest::newRow(qPrintable(name)) << file.readAll();
        }
    }

    void fuzzRegressions()
    {
        QFETCH(QByteArray, input);
        QVERIFY(!input.isEmpty());
        const QByteArray stream = input.mid(1);
        QVariant value;
        ValueCodec::decode(stream, &value);

        FeedDevice device;
        Protocol protocol(&device);
        device.pushInPieces(stream, quint8(input.at(0)) + 1);
        for (qint64 before = -1; device.bytesAvailable() != before;) {
            before = device.bytesAvailable();
            protocol.read();
        }
    }
};

QTEST_GUILESS_MAIN(tst_Protocol)
#include "tst_protocol.moc"
