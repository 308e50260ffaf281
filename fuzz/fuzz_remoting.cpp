// Feeds arbitrary bytes to the value decoder and to the frame reader. The
// first input byte picks the packet size for the frame reader, so splits of
// every size are explored along with the contents.
//
//   fuzz-build/bin/fuzz_remoting -jobs=1 -workers=1 -max_total_time=600 CORPUS

#include "document/searchresult.h"
#include "feeddevice.h"
#include "remoting/protocol.h"
#include "remoting/valuecodec.h"

#include <QCoreApplication>

#include <cstdlib>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// Decoding what we encoded must give the same bytes again: catches writer and
// reader disagreeing on a type's layout.
void checkRoundTrip(const QVariant &value)
{
    const QByteArray once = Remoting::ValueCodec::encode(value);
    QVariant again;
    if (!Remoting::ValueCodec::decode(once, &again))
        std::abort();
    if (Remoting::ValueCodec::encode(again) != once)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_remoting";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    Remoting::ValueCodec::registerMessageTypes();
    SearchResult::registerType();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1),
                                                     qsizetype(size - 1));

    QVariant value;
    const bool decoded = Remoting::ValueCodec::decode(bytes, &value);
    if (decoded)
        checkRoundTrip(value);

    // Decoding an owned body (sharing its memory) must agree with copying.
    QVariant fromBody;
    const bool decodedBody = Remoting::ValueCodec::decodeBody(QByteArray(bytes.constData(), bytes.size()), &fromBody);
    if (decodedBody != decoded
        || (decoded && Remoting::ValueCodec::encode(fromBody) != Remoting::ValueCodec::encode(value)))
        std::abort();

    FeedDevice device;
    Remoting::Protocol protocol(&device);
    int messages = 0;
    QObject::connect(&protocol, &Remoting::Protocol::responseReceived, [&] { ++messages; });
    QObject::connect(&protocol, &Remoting::Protocol::requestReceived, [&] { ++messages; });
    QObject::connect(&protocol, &Remoting::Protocol::sessionReceived, [&] { ++messages; });
    device.pushInPieces(bytes, qsizetype(data[0]) + 1);
    // Later frames wait for the event loop; drive the reader by hand until it
    // stops consuming.
    for (qint64 before = -1; device.bytesAvailable() != before;) {
        before = device.bytesAvailable();
        protocol.read();
    }
    return 0;
}
