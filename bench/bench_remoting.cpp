// How fast the frame reader takes in responses that arrive in TCP-sized
// pieces, next to reading the same bytes with no decoding at all.
//
// The pieces come from a device that hands out exactly 1460 bytes (one
// Ethernet segment's payload) per ready-read, so the piece size does not
// depend on how the kernel happens to coalesce loopback traffic.
//
// Columns: reading with no decoding, discarding each piece or keeping the
// frame in one buffer of its full size; reading through the protocol, which
// collects and decodes the frame; the ratio of decoded to kept (and to
// discarded) throughput; and the time per packet. Keeping a large frame
// costs the first touch of its memory, which no reader avoids: compare the
// per-packet times of "kept" and "decoded" for the reader's own cost.

#include "feeddevice.h"
#include "remoting/protocol.h"
#include "remoting/valuecodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSizeF>

#include <algorithm>
#include <cstdio>

using namespace Remoting;

namespace {

constexpr qsizetype PieceSize = 1460;
constexpr int Rounds = 5;

QByteArray responseFrame(const QVariant &result)
{
    FeedDevice sink;
    Protocol writer(&sink);
    writer.sendResponseMessage(1, ResponseMessage(result));
    return sink.written();
}

// Best of several rounds, in seconds: the least disturbed run.
template <typename Run>
double bestOf(int rounds, Run run)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

// Reads every piece as it arrives, with no decoding: either into one reused
// buffer (the bytes are gone) or straight into a buffer that keeps the whole
// frame, allocated once at its full size: the least any reader must do to
// hand the bytes on.
double readOnly(const QByteArray &frame, bool keep, int rounds)
{
    QByteArray buffer(PieceSize, Qt::Uninitialized);
    return bestOf(rounds, [&] {
        FeedDevice device;
        QByteArray kept;
        if (keep)
            kept.resize(frame.size());
        qint64 total = 0;
        QObject::connect(&device, &QIODevice::readyRead, [&] {
            char *to = keep ? kept.data() + total : buffer.data();
            total += device.read(to, keep ? kept.size() - total : buffer.size());
        });
        device.pushInPieces(frame, PieceSize);
        if (total != frame.size())
            qFatal("read %lld of %lld bytes", total, qint64(frame.size()));
    });
}

// Reads the pieces through the protocol, which decodes the complete frame.
double decoded(const QByteArray &frame, int framesPerRound, int rounds)
{
    return bestOf(rounds, [&] {
        FeedDevice device;
        Protocol protocol(&device);
        int frames = 0;
        QObject::connect(&protocol, &Protocol::responseReceived,
                         [&](int, const ResponseMessage &m) { frames += m.result().isValid(); });
        for (int i = 0; i < framesPerRound; ++i)
            device.pushInPieces(frame, PieceSize);
        if (frames != framesPerRound)
            qFatal("decoded %d of %d frames", frames, framesPerRound);
    });
}

void largeResponse(const char *label, qsizetype size)
{
    const QByteArray frame = responseFrame(QByteArray(size, 'c'));
    const qsizetype packets = (frame.size() + PieceSize - 1) / PieceSize;
    const double mb = frame.size() / 1e6;
    const double discarded = readOnly(frame, false, Rounds);
    const double kept = readOnly(frame, true, Rounds);
    const double full = decoded(frame, 1, Rounds);
    std::printf("%-7s %9.0f MB/s %9.0f MB/s %9.0f MB/s %6.2f %6.2f %9.0f ns %9.0f ns\n", label,
                mb / discarded, mb / kept, mb / full, kept / full, discarded / full,
                kept * 1e9 / packets, full * 1e9 / packets);
}

void smallResponses(const char *label, const QVariant &result, int count)
{
    const QByteArray frame = responseFrame(result);
    const double seconds = decoded(frame, count, Rounds);
    std::printf("%-28s %7lld bytes %10.0f frames/s %8.1f us/frame\n", label, qint64(frame.size()),
                count / seconds, seconds * 1e6 / count);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ValueCodec::registerMessageTypes();

    std::printf("getContents-style response in %lld-byte pieces (best of %d)\n", qint64(PieceSize), Rounds);
    std::printf("%-7s %14s %14s %14s %6s %6s %12s %12s\n", "frame", "read, discard",
                "read, keep", "decoded", "ratio", "(vs d)", "keep/packet", "decoded/pkt");
    largeResponse("1 MiB", 1 << 20);
    largeResponse("64 MiB", 64 << 20);

    std::printf("\nsmall responses, each in %lld-byte pieces\n", qint64(PieceSize));
    QVariantList sizes;
    for (int page = 0; page < 400; ++page)
        sizes << QVariant(QSizeF(595.0, 842.0));
    smallResponses("page sizes (400 pages)", sizes, 2000);
    smallResponses("one page (30 KB PDF)", QByteArray(30 * 1024, 'p'), 2000);
    return 0;
}
