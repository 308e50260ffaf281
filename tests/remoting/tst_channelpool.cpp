// The channel pool against a scripted server on the loopback interface:
// channel opening, ids, queue order, retries, time limits, failures,
// requests withdrawn while in flight, and which requests are still pending.

#include "remoting/channelpool.h"
#include "remoting/request.h"
#include "testpeer.h"

#include <QBuffer>
#include <QEventLoop>
#include <QTcpServer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

using namespace Remoting;

namespace {

const QString Doc = QStringLiteral("Document");

// A request with spies on how it ended.
struct Call
{
    explicit Call(const QString &method, QObject *parent = nullptr)
        : request(new Request(parent))
        , succeeded(request, qOverload<>(&Request::succeeded))
        , failed(request, qOverload<>(&Request::failed))
    {
        request->setService(Doc);
        request->setMethod(method);
    }
    ~Call() { delete request; }

    QPointer<Request> request;
    QSignalSpy succeeded;
    QSignalSpy failed;
};

// Notes, whenever the pool makes a channel, the states of the channels it
// already has.
class ChannelWatch : public QObject
{
public:
    explicit ChannelWatch(QObject *pool)
        : m_pool(pool)
    {
        pool->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        // A child still under construction is not a QTcpSocket yet, so the
        // lookup sees only the channels that existed before it.
        if (event->type() == QEvent::ChildAdded) {
            QList<QAbstractSocket::SocketState> states;
            for (QTcpSocket *socket : m_pool->findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly))
                states << socket->state();
            statesAtCreation << states;
        }
        return false;
    }

    QList<QList<QAbstractSocket::SocketState>> statesAtCreation;

private:
    QObject *m_pool;
};

} // namespace

class tst_ChannelPool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void sessionMessageTakesTheNextId()
    {
        TestPeer peer;
        peer.reply(Doc, QStringLiteral("open"), QStringLiteral("ok"));
        ChannelPool pool;
        pool.setUrl(peer.url());
        QVERIFY(QRegularExpression(QStringLiteral("^\\{[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\}$"))
                    .match(pool.sessionId()).hasMatch());
        QSignalSpy connected(&pool, &ChannelPool::connected);

        Call open(QStringLiteral("open"));
        open.request->addParameter(7u);
        pool.sendRequest(open.request);
        QCOMPARE(open.request->id(), 1);

        QTRY_COMPARE(open.succeeded.size(), 1);
        QCOMPARE(open.request->result(), QVariant(QStringLiteral("ok")));
        QCOMPARE(connected.size(), 1);
        QVERIFY(pool.isConnected());
        QCOMPARE(peer.received().size(), 2);
        QVERIFY(peer.received().at(0).isSession);
        QCOMPARE(peer.received().at(0).id, 2);
        QCOMPARE(peer.received().at(0).sessionId, pool.sessionId());
        QCOMPARE(peer.received().at(1).id, 1);
        QCOMPARE(peer.received().at(1).request,
                 RequestMessage(Doc, QStringLiteral("open"), {7u}));
    }

    void serverFaultsBecomeTheRequestsFaults()
    {
        TestPeer peer;
        peer.fail(Doc, QStringLiteral("open"), Fault(301, QStringLiteral("No such document")));
        ChannelPool pool;
        pool.setUrl(peer.url());
        Call open(QStringLiteral("open"));
        pool.sendRequest(open.request);
        QTRY_COMPARE(open.failed.size(), 1);
        QCOMPARE(open.succeeded.size(), 0);
        QCOMPARE(open.request->fault(), Fault(301, QStringLiteral("No such document")));
    }

    void progressReachesTheRequest()
    {
        TestPeer peer;
        peer.reply(Doc, QStringLiteral("getContents"), QByteArray(2 << 20, 'c'));
        ChannelPool pool;
        pool.setUrl(peer.url());
        Call contents(QStringLiteral("getContents"));
        QSignalSpy progress(contents.request, &Request::progress);
        pool.sendRequest(contents.request);
        QTRY_COMPARE(contents.succeeded.size(), 1);
        QCOMPARE(contents.request->result().toByteArray().size(), 2 << 20);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0), progress.last().at(1));
    }

    void channelsOpenOneAtATime()
    {
        TestPeer peer;
        peer.silence(Doc, QStringLiteral("a"));
        peer.silence(Doc, QStringLiteral("b"));
        ChannelPool pool;
        pool.setUrl(peer.url());
        pool.setMaxChannelCount(2);
        ChannelWatch watch(&pool);
        Call a(QStringLiteral("a")), b(QStringLiteral("b")), c(QStringLiteral("c"));
        pool.sendRequest(a.request);
        pool.sendRequest(b.request);
        pool.sendRequest(c.request);

        QTRY_COMPARE(peer.requestIds(), (QList<int>{1, 2}));
        QCoreApplication::processEvents();
        QCOMPARE(peer.requestIds(), (QList<int>{1, 2}));
        peer.answer(peer.requests().at(1), ResponseMessage(0));
        QTRY_COMPARE(c.succeeded.size(), 1);
        QCOMPARE(b.succeeded.size(), 1);
        QCOMPARE(peer.requestIds(), (QList<int>{1, 2, 3}));
        QCOMPARE(peer.requests().at(2).channel, peer.requests().at(1).channel);
        QCOMPARE(a.succeeded.size() + a.failed.size(), 0);
        // The second channel was made only after the first had connected,
        // and the third request waited for a free one instead of a third.
        QCOMPARE(watch.statesAtCreation.size(), 2);
        QCOMPARE(watch.statesAtCreation.at(0), QList<QAbstractSocket::SocketState>());
        QCOMPARE(watch.statesAtCreation.at(1), (QList<QAbstractSocket::SocketState>{QAbstractSocket::ConnectedState}));
        QCOMPARE(peer.connectionCount(), 2);
    }

    // A dropped request goes first, then urgent ones, then ordinary ones; the
    // retried request keeps its id.
    void retriedBeforeUrgentBeforeOrdinary()
    {
        TestPeer peer;
        peer.silence(Doc, QStringLiteral("dropped")); // first time: hold the channel
        peer.reply(Doc, QStringLiteral("dropped"), 1); // when it comes again
        peer.silence(Doc, QStringLiteral("busy"));
        ChannelPool pool;
        pool.setUrl(peer.url());
        pool.setMaxChannelCount(2);
        Call dropped(QStringLiteral("dropped")), busy(QStringLiteral("busy"));
        pool.sendRequest(dropped.request);
        pool.sendRequest(busy.request);
        QTRY_COMPARE(peer.requests().size(), 2);

        Call normal(QStringLiteral("normal")), urgent(QStringLiteral("urgent"));
        pool.sendRequest(normal.request);
        pool.sendRequest(urgent.request, true);
        QCoreApplication::processEvents();
        QCOMPARE(peer.requests().size(), 2);

        peer.dropChannel(peer.requests().first().channel);
        QTRY_COMPARE(normal.succeeded.size(), 1);
        QCOMPARE(dropped.succeeded.size(), 1);
        QCOMPARE(urgent.succeeded.size(), 1);
        QStringList order;
        for (const TestPeer::Received &r : peer.requests())
            order << r.request.method();
        QCOMPARE(order, (QStringList{"dropped", "busy", "dropped", "urgent", "normal"}));
        QCOMPARE(peer.requests().at(2).id, dropped.request->id());
        QCOMPARE(peer.requests().at(0).id, dropped.request->id());
    }

    void queuedRequestCanBePromoted()
    {
        TestPeer peer;
        peer.silence(Doc, QStringLiteral("first"));
        ChannelPool pool;
        pool.setUrl(peer.url());
        Call first(QStringLiteral("first")), n1(QStringLiteral("n1")), n2(QStringLiteral("n2"));
        pool.sendRequest(first.request);
        QTRY_COMPARE(peer.requests().size(), 1);
        pool.sendRequest(n1.request);
        pool.sendRequest(n2.request);
        const int id = n2.request->id();
        pool.sendRequest(n2.request, true);
        QCOMPARE(n2.request->id(), id);

        peer.answer(peer.requests().first(), ResponseMessage(0));
        QTRY_COMPARE(n1.succeeded.size(), 1);
        QCOMPARE(n2.succeeded.size(), 1);
        QCOMPARE(peer.requestIds(), (QList<int>{first.request->id(), id, n1.request->id()}));
    }

    void timeLimit_data()
    {
        QTest::addColumn<int>("requestTimeout");
        QTest::addColumn<int>("poolLimit");
        QTest::newRow("the request's own") << 50 << 0;
        QTest::newRow("the pool's, for every request") << 0 << 50;
    }

    void timeLimit()
    {
        QFETCH(int, requestTimeout);
        QFETCH(int, poolLimit);
        TestPeer peer;
        peer.silence(Doc, QStringLiteral("slow"));
        ChannelPool pool;
        pool.setUrl(peer.url());
        pool.setTimeLimit(poolLimit);
        Call slow(QStringLiteral("slow"));
        slow.request->setTimeout(requestTimeout);
        pool.sendRequest(slow.request);
        QTRY_COMPARE(slow.failed.size(), 1);
        QCOMPARE(slow.request->fault(), Fault(-2, QStringLiteral("Request timed out")));

        // A channel that stayed silent that long is given up like a lost
        // one: the next request goes on a fresh channel, and a late answer
        // on the old one reaches nobody.
        peer.answer(peer.requests().first(), ResponseMessage(1));
        Call next(QStringLiteral("next"));
        pool.sendRequest(next.request);
        QTRY_COMPARE(next.succeeded.size(), 1);
        QCOMPARE(peer.connectionCount(), 2);
        QCOMPARE(peer.requests().last().channel, 1);
        QCOMPARE(slow.succeeded.size(), 0);
        QCOMPARE(slow.failed.size(), 1);
    }

    // The limit is on silence, not on the whole answer: a large page that
    // keeps arriving on a slow link is never cut.
    void answerStillArrivingIsNotCut()
    {
        QByteArray frame;
        {
            QBuffer buffer(&frame);
            buffer.open(QIODevice::WriteOnly);
            Protocol encoder(&buffer);
            encoder.sendResponseMessage(1, ResponseMessage(QByteArray(4000, 'p')));
        }
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QPointer<QTcpSocket> channel;
        connect(&server, &QTcpServer::newConnection, this, [&] { channel = server.nextPendingConnection(); });
        ChannelPool pool;
        pool.setUrl(loopbackUrl(server.serverPort()));
        pool.setTimeLimit(300);
        Call page(QStringLiteral("getPage"));
        pool.sendRequest(page.request);
        QTRY_VERIFY(channel && channel->bytesAvailable() > 0);
        // Ten pieces a tenth of a second apart: a second in all, more than
        // three times the limit.
        const qsizetype piece = frame.size() / 10 + 1;
        for (qsizetype at = 0; at < frame.size(); at += piece) {
            channel->write(frame.mid(at, piece));
            channel->flush();
            QTest::qWait(100);
        }
        QTRY_COMPARE(page.succeeded.size(), 1);
        QCOMPARE(page.request->result().toByteArray().size(), 4000);
        QCOMPARE(page.failed.size(), 0);
    }

    void refusedConnectionFailsEachRequestOnce()
    {
        quint16 port = 0;
        {
            TestPeer closed;
            port = closed.port();
        }
        ChannelPool pool;
        pool.setUrl(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
        QSignalSpy connected(&pool, &ChannelPool::connected);
        QSignalSpy disconnected(&pool, &ChannelPool::disconnected);
        QSignalSpy errors(&pool, &ChannelPool::socketError);
        Call a(QStringLiteral("a")), b(QStringLiteral("b")), c(QStringLiteral("c"));
        pool.sendRequest(a.request);
        pool.sendRequest(b.request, true);
        pool.sendRequest(c.request);
        QTRY_COMPARE(c.failed.size(), 1);
        QCoreApplication::processEvents();
        for (Call *call : {&a, &b, &c}) {
            QCOMPARE(call->failed.size(), 1);
            QCOMPARE(call->request->faults().size(), 1);
            QCOMPARE(call->request->fault().code(), -1);
            QVERIFY(!call->request->fault().message().isEmpty());
        }
        QCOMPARE(errors.first().at(0).value<QAbstractSocket::SocketError>(),
                 QAbstractSocket::ConnectionRefusedError);
        QCOMPARE(connected.size(), 1);
        QCOMPARE(disconnected.size(), 1);
    }

    // Withdrawn in flight, by cancel or by deletion: the channel is free at
    // once and a late answer for the old id is ignored.
    void withdrawnInFlight_data()
    {
        QTest::addColumn<bool>("deleteIt");
        QTest::newRow("cancelled") << false;
        QTest::newRow("deleted") << true;
    }

    void withdrawnInFlight()
    {
        QFETCH(bool, deleteIt);
        TestPeer peer;
        peer.silence(Doc, QStringLiteral("gone"));
        ChannelPool pool;
        pool.setUrl(peer.url());
        Call gone(QStringLiteral("gone")), next(QStringLiteral("next"));
        pool.sendRequest(gone.request);
        QTRY_COMPARE(peer.requests().size(), 1);

        if (deleteIt)
            delete gone.request;
        else
            gone.request->cancel();
        peer.answer(peer.requests().first(), ResponseMessage(1));
        pool.sendRequest(next.request);
        QTRY_COMPARE(next.succeeded.size(), 1);
        QCOMPARE(gone.succeeded.size(), 0);
        QCOMPARE(peer.connectionCount(), 1);
    }

    // A server (or a proxy) that drops the channel on one call: the call is
    // sent again once, then fails with a text that says what happened.
    void droppedTwiceFailsClearly()
    {
        TestPeer peer;
        peer.silence(Doc, QStringLiteral("hold")); // keeps the pool live
        peer.drop(Doc, QStringLiteral("order"));
        ChannelPool pool;
        pool.setUrl(peer.url());
        pool.setMaxChannelCount(2);
        Call hold(QStringLiteral("hold")), order(QStringLiteral("order"));
        pool.sendRequest(hold.request);
        QTRY_COMPARE(peer.requests().size(), 1);
        pool.sendRequest(order.request);

        QTRY_COMPARE(order.failed.size(), 1);
        QCOMPARE(order.request->fault().code(), -1);
        QVERIFY2(order.request->fault().message().startsWith(QStringLiteral("The connection to the server was lost")),
                 qPrintable(order.request->fault().message()));
        Call after(QStringLiteral("after"));
        pool.sendRequest(after.request);
        QTRY_COMPARE(after.succeeded.size(), 1);
        QStringList methods;
        for (const TestPeer::Received &r : peer.requests())
            methods << r.request.method();
        QCOMPARE(methods.count(QStringLiteral("order")), 2);
        QCOMPARE(order.succeeded.size(), 0);
        QCOMPARE(order.failed.size(), 1);
    }

    // An answer holding a value the reader cannot size fails that request
    // alone; the channel carries the next one.
    void unreadableAnswerFailsOnlyItsRequest()
    {
        TestPeer peer;
        peer.replyRaw(Doc, QStringLiteral("open"),
                      QByteArray::fromHex("0000007f00" "0000001a" "52656d6f74696e673a3a526573706f6e73654d657373616765"
                                          "00" "0000004300" "01ffff0000ffff00000000" "00000000"));
        ChannelPool pool;
        pool.setUrl(peer.url());
        Call open(QStringLiteral("open")), next(QStringLiteral("next"));
        pool.sendRequest(open.request);
        QTRY_COMPARE(open.failed.size(), 1);
        QCOMPARE(open.request->fault().code(), int(ChannelPool::UnreadableAnswer));
        QCOMPARE(open.request->fault().message(),
                 QStringLiteral("The server's answer could not be read: it holds a value of type 67, "
                                "which this program cannot read."));
        pool.sendRequest(next.request);
        QTRY_COMPARE(next.succeeded.size(), 1);
        QCOMPARE(peer.connectionCount(), 1);
        QCOMPARE(peer.requests().size(), 2);
    }

    // An answer longer than the limit fails its request from the frame's
    // header, once: the channel is closed unread and the request is not
    // sent again; the next request is carried on a fresh channel.
    void oversizeAnswerFailsItsRequestOnce()
    {
        TestPeer peer;
        peer.replyRaw(Doc, QStringLiteral("open"), QByteArray(3 * 1024 * 1024, 'x'));
        ChannelPool pool;
        pool.setUrl(peer.url());
        pool.setMaxAnswerLength(2 * 1024 * 1024);
        Call open(QStringLiteral("open")), next(QStringLiteral("next"));
        pool.sendRequest(open.request);
        QTRY_COMPARE(open.failed.size(), 1);
        QCOMPARE(open.request->fault().code(), int(ChannelPool::UnreadableAnswer));
        QCOMPARE(open.request->fault().message(),
                 QStringLiteral("The server's answer could not be read: it is 3.0 MB long, more than the 2.0 MB "
                                "an answer may be."));
        pool.sendRequest(next.request);
        QTRY_COMPARE(next.succeeded.size(), 1);
        QCOMPARE(peer.requests().size(), 2);

        // A request that expects a large answer (a whole document) gets it.
        const QByteArray document(3 * 1024 * 1024, 'p');
        peer.reply(Doc, QStringLiteral("contents"), document);
        Call contents(QStringLiteral("contents"));
        contents.request->setLargeAnswerExpected(true);
        pool.sendRequest(contents.request);
        QTRY_COMPARE(contents.succeeded.size(), 1);
        QCOMPARE(contents.request->result().toByteArray(), document);
    }

    void channelCountBelowOneCountsAsOne()
    {
        TestPeer peer;
        ChannelPool pool;
        pool.setUrl(peer.url());
        pool.setMaxChannelCount(0);
        QCOMPARE(pool.maxChannelCount(), 1);
        Call call(QStringLiteral("call"));
        pool.sendRequest(call.request);
        QTRY_COMPARE(call.succeeded.size(), 1);
    }

    // Pending until answered or withdrawn; a request handed over twice is
    // one pending request.
    void pendingRequestsAreThoseNotEnded()
    {
        TestPeer peer;
        peer.silence(Doc, QStringLiteral("kept"));
        ChannelPool pool;
        pool.setUrl(peer.url());
        Call answered(QStringLiteral("answered")), withdrawn(QStringLiteral("withdrawn")),
            kept(QStringLiteral("kept"));
        pool.sendRequest(answered.request);
        pool.sendRequest(withdrawn.request);
        pool.sendRequest(kept.request);
        const auto pending = [&pool] {
            QList<Request *> requests = pool.pendingRequests();
            std::sort(requests.begin(), requests.end());
            return requests;
        };
        const auto sorted = [](QList<Request *> requests) {
            std::sort(requests.begin(), requests.end());
            return requests;
        };
        QCOMPARE(pending(), sorted({answered.request, withdrawn.request, kept.request}));

        withdrawn.request->cancel();
        QEventLoop loop;
        connect(answered.request, qOverload<>(&Request::finished), &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(answered.succeeded.size(), 1);
        QCOMPARE(pending(), QList<Request *>{kept.request});

        pool.sendRequest(kept.request);
        QCOMPARE(pending(), QList<Request *>{kept.request});
        kept.request->cancel();
        QVERIFY(pending().isEmpty());
    }

    void closeForgetsQueuedAndFailsInFlight()
    {
        TestPeer peer;
        peer.silence(Doc, QStringLiteral("flying"));
        ChannelPool pool;
        pool.setUrl(peer.url());
        QSignalSpy disconnected(&pool, &ChannelPool::disconnected);
        Call flying(QStringLiteral("flying")), queued(QStringLiteral("queued"));
        QSignalSpy queuedCancelled(queued.request, qOverload<>(&Request::cancelled));
        pool.sendRequest(flying.request);
        QTRY_COMPARE(peer.requests().size(), 1);
        pool.sendRequest(queued.request);

        pool.close();
        QCOMPARE(flying.failed.size(), 1);
        QCOMPARE(flying.request->fault().code(), -1);
        QCOMPARE(disconnected.size(), 1);
        QVERIFY(!pool.isConnected());
        QCoreApplication::processEvents();
        QCOMPARE(queued.succeeded.size() + queued.failed.size() + queuedCancelled.size(), 0);
        QCOMPARE(peer.requests().size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_ChannelPool)
#include "tst_channelpool.moc"
