// The document server over real loopback sockets, driven with the viewer's
// own channel pool or raw frames: login and its faults, calls before login,
// paths that try to leave the documents folder, rights enforced on the
// server, page splits the viewer can read, search, baskets that survive a
// restart, malformed calls and frames, and a clean stop on SIGTERM.

#include "docserverfixture.h"
#include "docserverprocess.h"

#include "docserver/clientsession.h"
#include "document/searchresult.h"
#include "remoting/protocol.h"
#include "remoting/requestmessage.h"
#include "remoting/valuecodec.h"
#include "samplebook.h"

#include <poppler-qt6.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTimer>
#include <QTest>
#include <QXmlStreamReader>
#include <QtEndian>

#include <sys/resource.h>

namespace {

QByteArray frame(qint32 id, const QByteArray &body, quint32 length, quint32 signature = Remoting::Protocol::Signature)
{
    QByteArray header(Remoting::Protocol::HeaderSize, Qt::Uninitialized);
    qToBigEndian<quint32>(signature, header.data());
    qToBigEndian<qint32>(id, header.data() + 4);
    qToBigEndian<quint32>(length, header.data() + 8);
    return header + body;
}

QByteArray requestFrame(qint32 id, const QString &service, const QString &method, const QVariantList &arguments)
{
    const QByteArray body =
        Remoting::ValueCodec::encode(QVariant::fromValue(Remoting::RequestMessage(service, method, arguments)));
    return frame(id, body, quint32(body.size()));
}

// The basket answer as (login, name) of its users and, per document,
// "url|title|author|maxOrderPages" with its pages.
struct BasketXml
{
    QStringList users;
    QMap<QString, QList<int>> documents;
};

BasketXml readBasket(const QString &xml)
{
    BasketXml basket;
    QXmlStreamReader reader(xml);
    QString document;
    while (reader.readNextStartElement() || !reader.atEnd()) {
        if (!reader.isStartElement())
            continue;
        const QXmlStreamAttributes a = reader.attributes();
        if (reader.name() == QLatin1String("user")) {
            basket.users.append(a.value("login").toString() + QLatin1Char('|') + a.value("name").toString());
        } else if (reader.name() == QLatin1String("document")) {
            document = QStringList{a.value("url").toString(), a.value("title").toString(),
                                   a.value("author").toString(), a.value("maxOrderPages").toString()}
                           .join(QLatin1Char('|'));
            basket.documents[document];
        } else if (reader.name() == QLatin1String("page")) {
            basket.documents[document].append(a.value("page").toInt());
        }
    }
    return basket;
}

bool sameSize(const QSizeF &a, const QSizeF &b)
{
    return qAbs(a.width() - b.width()) < 0.01 && qAbs(a.height() - b.height()) < 0.01;
}

const QString Book = QStringLiteral("/book.pdf");

} // namespace

class tst_DocServer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DocServerFixture> m_fixture;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        SearchResult::registerType();
        QVERIFY(QFile::exists(DocServerFixture::sampleBook()));
    }

    void init()
    {
        m_fixture = std::make_unique<DocServerFixture>();
        QVERIFY(m_fixture->start());
    }

    void cleanup() { m_fixture.reset(); }

    void loginPaths_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("printDelegated");
        QTest::newRow("reader") << "ann@main" << "pw" << 0 << true;
        QTest::newRow("other reader") << "cid@main" << "pw" << 0 << false;
        QTest::newRow("wrong password") << "ann@main" << "PW" << 201 << false;
        QTest::newRow("unknown name") << "zed@main" << "pw" << 201 << false;
        QTest::newRow("empty name") << "" << "pw" << 201 << false;
        QTest::newRow("blocked account") << "eve@main" << "pw" << 203 << false;
        QTest::newRow("blocked room") << "bob@annex" << "pw" << 203 << false;
        QTest::newRow("another room") << "ann@annex" << "pw" << 205 << false;
        QTest::newRow("no room") << "ann" << "pw" << 205 << false;
    }

    void loginPaths()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, code);
        QFETCH(bool, printDelegated);
        ServerClient client(m_fixture->url());
        const ServerClient::Reply reply = client.login(login, password);
        QCOMPARE(reply.code, code);
        if (code != 0) {
            QVERIFY(!reply.message.isEmpty());
            return;
        }
        const QVariantMap user = reply.result.toMap();
        QCOMPARE(user.value("login").toString(), login);
        QCOMPARE(user.value("printDelegated").metaType().id(), int(QMetaType::Bool));
        QCOMPARE(user.value("printDelegated").toBool(), printDelegated);
    }

    void versionCheck_data()
    {
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<int>("code");
        QTest::newRow("accepted") << QVariantList{13624} << 0;
        QTest::newRow("older client") << QVariantList{13623} << 204;
        QTest::newRow("newer client") << QVariantList{20000} << 204;
        QTest::newRow("as text") << QVariantList{QStringLiteral("13624")} << 1003;
        QTest::newRow("missing") << QVariantList() << 1003;
    }

    void versionCheck()
    {
        QFETCH(QVariantList, arguments);
        QFETCH(int, code);
        ServerClient client(m_fixture->url());
        QCOMPARE(client.call("User", "checkVersion", arguments).code, code);
    }

    void callsBeforeLoginAreRefused()
    {
        ServerClient client(m_fixture->url());
        QCOMPARE(client.call("Document", "open", {DocServerFixture::doc(Book)}).code, 301);
        QCOMPARE(client.call("Basket", "get").code, 301);
        QCOMPARE(client.login("ann@main", "wrong").code, 201);
        QCOMPARE(client.call("Document", "getPage", {DocServerFixture::doc(Book), 1u}).code, 301);

        QCOMPARE(client.login("ann@main").code, 0);
        QCOMPARE(client.call("Document", "open", {DocServerFixture::doc(Book)}).code, 0);
        // A failed login afterwards leaves the session logged out.
        QCOMPARE(client.login("ann@main", "wrong").code, 201);
        QCOMPARE(client.call("Document", "open", {DocServerFixture::doc(Book)}).code, 301);
    }

    void channelsOfOneSessionShareItsLogin()
    {
        ServerClient ann(m_fixture->url(), 2);
        QCOMPARE(ann.login("ann@main").code, 0);
        // Several calls at once make the pool open its second channel, which
        // introduces itself with the same session id and is logged in too.
        QList<Remoting::Request *> requests;
        for (quint32 page = 1; page <= 6; ++page)
            requests.append(ann.send("Document", "getPage", {DocServerFixture::doc(Book), page}));
        for (Remoting::Request *request : requests) {
            const ServerClient::Reply reply = ServerClient::wait(request);
            QCOMPARE(reply.code, 0);
            QVERIFY(reply.result.toByteArray().startsWith("%PDF"));
            delete request;
        }
        QCOMPARE(m_fixture->server->channelCount(), 2);

        // Another pool is another session, not logged in.
        ServerClient stranger(m_fixture->url());
        QCOMPARE(stranger.call("Document", "open", {DocServerFixture::doc(Book)}).code, 301);
    }

    void refusesPathsOutsideTheFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("code");
        QTest::newRow("parent folder") << "/../outside.pdf" << 1001;
        QTest::newRow("link to a folder outside") << "/folder-out/outside.pdf" << 1001;
        QTest::newRow("link to a file outside") << "/link-out.pdf" << 1001;
        // The fixture's folder is known only once the test runs.
        QTest::newRow("absolute path") << "/%FIXTURE%/outside.pdf" << 1001;
        QTest::newRow("system file") << "//etc/passwd" << 1001;
        QTest::newRow("missing") << "/missing.pdf" << 1001;
        QTest::newRow("damaged") << "/damaged.pdf" << 1002;
    }

    void refusesPathsOutsideTheFolder()
    {
        QFETCH(QString, path);
        QFETCH(int, code);
        path.replace(QLatin1String("/%FIXTURE%"), m_fixture->dir.path());
        ServerClient ann(m_fixture->url());
        QCOMPARE(ann.login("ann@main").code, 0);
        const QUrl url = DocServerFixture::doc(path);
        QCOMPARE(ann.call("Document", "open", {url}).code, code);
        QCOMPARE(ann.call("Document", "getPage", {url, 1u}).code, code);
        QCOMPARE(ann.call("Document", "getContents", {url}).code, code);
        QCOMPARE(ann.call("Basket", "addToFavourites", {url, QStringList{"1"}}).code, code);
    }

    void openGivesInformationRightsAndFavourites()
    {
        ServerClient ann(m_fixture->url());
        QCOMPARE(ann.login("ann@main").code, 0);
        const ServerClient::Reply opened = ann.call("Document", "open", {DocServerFixture::doc(Book)});
        QCOMPARE(opened.code, 0);
        const QVariantMap info = opened.result.toMap();
        QCOMPARE(info.value("pagesCount"), QVariant::fromValue<quint32>(SampleBook::PageCount));
        QCOMPARE(info.value("title").toString(), SampleBook::title());
        QCOMPARE(info.value("author").toString(), SampleBook::author());
        QCOMPARE(info.value("favourites"), QVariant(QStringList()));
        const QVariantMap rights = info.value("rights").toMap();
        QCOMPARE(rights.value("readLevel"), QVariant::fromValue<quint32>(100));
        QCOMPARE(rights.value("printRight"), QVariant(true));
        QCOMPARE(rights.value("printExRight"), QVariant(false));
        QCOMPARE(rights.value("downloadRight"), QVariant(true));

        ServerClient cid(m_fixture->url());
        QCOMPARE(cid.login("cid@main").code, 0);
        const QVariantMap limited = cid.call("Document", "open", {DocServerFixture::doc(Book)}).result.toMap();
        QCOMPARE(limited.value("rights").toMap().value("readLevel"), QVariant::fromValue<quint32>(50));
        QCOMPARE(limited.value("rights").toMap().value("downloadRight"), QVariant(false));

        ServerClient dan(m_fixture->url());
        QCOMPARE(dan.login("dan@main").code, 0);
        QCOMPARE(dan.call("Document", "open", {DocServerFixture::doc(Book)}).code, 302);
        QCOMPARE(dan.call("Document", "getPage", {DocServerFixture::doc(Book), 1u}).code, 302);
    }

    void enforcesRightsOnTheServer()
    {
        const QUrl book = DocServerFixture::doc(Book);
        ServerClient cid(m_fixture->url());
        QCOMPARE(cid.login("cid@main").code, 0);
        // Half of 40 pages: 1 to 20, whatever the viewer believes.
        QCOMPARE(cid.call("Document", "getPage", {book, 20u}).code, 0);
        QCOMPARE(cid.call("Document", "getPage", {book, 21u}).code, 302);
        QCOMPARE(cid.call("Document", "getPage", {book, 41u}).code, 1003);
        QCOMPARE(cid.call("Document", "getPage", {book, 0u}).code, 1003);
        QCOMPARE(cid.call("Document", "getRectangles", {book, 29u, QStringLiteral("lighthouse")}).code, 302);
        QCOMPARE(cid.call("Document", "getContents", {book}).code, 302);
        QCOMPARE(cid.call("Basket", "addToFavourites", {book, QStringList{"3", "30"}}).code, 302);
        QCOMPARE(cid.call("Basket", "getFavourites", {book}).result, QVariant(QStringList()));

        ServerClient ann(m_fixture->url());
        QCOMPARE(ann.login("ann@main").code, 0);
        const ServerClient::Reply contents = ann.call("Document", "getContents", {book});
        QCOMPARE(contents.code, 0);
        QFile file(DocServerFixture::sampleBook());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(contents.result.toByteArray(), file.readAll());
    }

    void splitPagesMatchTheSizeList()
    {
        const QUrl book = DocServerFixture::doc(Book);
        ServerClient ann(m_fixture->url());
        QCOMPARE(ann.login("ann@main").code, 0);
        const QVariantList sizes = ann.call("Document", "getPagesSizes", {book}).result.toList();
        QCOMPARE(sizes.size(), SampleBook::PageCount);
        QCOMPARE(sizes.at(SampleBook::RotatedPage - 1).toSizeF(), sizes.at(0).toSizeF().transposed());
        for (quint32 page = 1; page <= quint32(SampleBook::PageCount); ++page) {
            const ServerClient::Reply reply = ann.call("Document", "getPage", {book, page});
            QCOMPARE(reply.code, 0);
            std::unique_ptr<Poppler::Document> single = Poppler::Document::loadFromData(reply.result.toByteArray());
            QVERIFY2(single, qPrintable(QStringLiteral("page %1 does not load").arg(page)));
            QCOMPARE(single->numPages(), 1);
            QVERIFY2(sameSize(single->page(0)->pageSizeF(), sizes.at(int(page) - 1).toSizeF()),
                     qPrintable(QStringLiteral("page %1").arg(page)));
        }
    }

    void searchesOnlyReadablePages()
    {
        const QUrl book = DocServerFixture::doc(Book);
        // What the service answers, before the wire.
        ClientSession cidSession;
        cidSession.logIn(QStringLiteral("cid"), QStringLiteral("main"));
        const CallResult limited = m_fixture->server->dispatcher().dispatch(
            cidSession, "Document", "search", {book, QStringLiteral("lighthouse")});
        QCOMPARE(limited.code(), 0);
        QCOMPARE(limited.result().value<SearchResult>().uniqueKeys(), (QList<int>{3, 17}));

        ServerClient ann(m_fixture->url());
        QCOMPARE(ann.login("ann@main").code, 0);
        const ServerClient::Reply boxes = ann.call("Document", "getRectangles", {book, 17u, QStringLiteral("lighthouse")});
        QCOMPARE(boxes.code, 0);
        QCOMPARE(boxes.result.toList().size(), 2);
        QCOMPARE(boxes.result.toList().first().metaType().id(), int(QMetaType::QRectF));

        QVariant carried;
        Remoting::ValueCodec::decode(Remoting::ValueCodec::encode(QVariant::fromValue(SearchResult{{1, {"x"}}})),
                                     &carried);
        if (carried.metaType() != QMetaType::fromType<SearchResult>())
            QSKIP("the wire codec does not carry the \"SearchResult\" type yet");
        const ServerClient::Reply found = ann.call("Document", "search", {book, QStringLiteral("Lighthouse")});
        QCOMPARE(found.code, 0);
        const SearchResult result = found.result.value<SearchResult>();
        QCOMPARE(result.uniqueKeys(), SampleBook::lighthousePages());
        QCOMPARE(result.value(17).size(), 2);
        QVERIFY(result.value(3).first().contains(QLatin1String("<b>lighthouse</b>")));
    }

    void basketSurvivesARestart()
    {
        const QUrl book = DocServerFixture::doc(Book);
        {
            ServerClient ann(m_fixture->url());
            QCOMPARE(ann.login("ann@main").code, 0);
            QCOMPARE(ann.call("Basket", "addToFavourites", {book, QStringList{"5", "3"}}).code, 0);
            QCOMPARE(ann.call("Basket", "setFavourites", {book, QStringList{"3", "5", "7"}, true}).code, 0);
            QCOMPARE(ann.call("Basket", "removeFromFavourites", {book, QStringList{"7"}}).code, 0);
            QCOMPARE(ann.call("Basket", "getFavourites", {book}).result, QVariant(QStringList{"3", "5"}));
            QCOMPARE(ann.call("Document", "open", {book}).result.toMap().value("favourites"),
                     QVariant(QStringList{"3", "5"}));
        }
        m_fixture->server.reset();
        QVERIFY(m_fixture->start());

        ServerClient ann(m_fixture->url());
        QCOMPARE(ann.login("ann@main").code, 0);
        const ServerClient::Reply got = ann.call("Basket", "get");
        QCOMPARE(got.code, 0);
        const BasketXml basket = readBasket(got.result.toString());
        QCOMPARE(basket.users, QStringList{"ann@main|Reader ann"});
        const QString document = QStringList{Book, SampleBook::title(), SampleBook::author(), "4"}.join('|');
        QCOMPARE(basket.documents.keys(), QStringList{document});
        QCOMPARE(basket.documents.value(document), (QList<int>{3, 5}));

        // An order is recorded and empties the whole basket.
        const ServerClient::Reply ordered = ann.call("Basket", "order", {QVariantMap{{Book, QStringList{"3"}}}});
        QCOMPARE(ordered.code, 0);
        QString orderedBy;
        BasketStore::Selection orderedPages;
        QVERIFY(m_fixture->server->dispatcher().store().order(ordered.result.toInt(), &orderedBy, &orderedPages));
        QCOMPARE(orderedBy, QStringLiteral("ann"));
        QCOMPARE(orderedPages, (BasketStore::Selection{{Book, {3}}}));
        QVERIFY(readBasket(ann.call("Basket", "get").result.toString()).users.isEmpty());
    }

    void basketKeepsToRightsAndToItsReader()
    {
        const QUrl book = DocServerFixture::doc(Book);
        ServerClient ann(m_fixture->url());
        QCOMPARE(ann.login("ann@main").code, 0);
        ServerClient cid(m_fixture->url());
        QCOMPARE(cid.login("cid@main").code, 0);
        QCOMPARE(ann.call("Basket", "addToFavourites", {book, QStringList{"1", "2", "3", "4", "5"}}).code, 0);
        QCOMPARE(cid.call("Basket", "addToFavourites", {book, QStringList{"3"}}).code, 0);

        // Five pages where four may be ordered: nothing is ordered.
        QCOMPARE(ann.call("Basket", "order", {QVariantMap{{Book, QStringList{"1", "2", "3", "4", "5"}}}}).code, 302);
        QCOMPARE(ann.call("Basket", "order", {QVariantMap{{Book, QStringList{"41"}}}}).code, 1003);
        QCOMPARE(ann.call("Basket", "order", {QVariantMap{{"/../outside.pdf", QStringList{"1"}}}}).code, 1001);
        QCOMPARE(ann.call("Basket", "getFavourites", {book}).result.toStringList().size(), 5);

        // Removing names readers; only the caller's own basket is touched.
        const QVariantMap removal{{"ann@main", QVariantMap{{Book, QStringList{"1", "2"}}}},
                                  {"cid@main", QVariantMap{{Book, QStringList{"3"}}}}};
        QCOMPARE(ann.call("Basket", "remove", {removal}).code, 0);
        QCOMPARE(ann.call("Basket", "getFavourites", {book}).result, QVariant(QStringList{"3", "4", "5"}));
        QCOMPARE(cid.call("Basket", "getFavourites", {book}).result, QVariant(QStringList{"3"}));
    }

    void registersAccessInTheAuditTrail()
    {
        ServerClient ann(m_fixture->url());
        QCOMPARE(ann.login("ann@main").code, 0);
        QUrl view = DocServerFixture::doc(Book);
        view.setQuery(view.query() + QStringLiteral("&action=view"));
        QUrl open = DocServerFixture::doc(Book);
        open.setQuery(open.query() + QStringLiteral("&action=open"));
        QCOMPARE(ann.call("Document", "registerPageAccess", {view, 3u, true}).code, 0);
        QCOMPARE(ann.call("Document", "registerDocumentAccess", {open, true}).code, 0);
        QCOMPARE(ann.call("Document", "registerDocumentAccess", {DocServerFixture::doc("/missing.pdf"), true}).code,
                 1001);
        BasketStore &store = m_fixture->server->dispatcher().store();
        QCOMPARE(store.accessCount("ann", Book, "view", 3), 1);
        QCOMPARE(store.accessCount("ann", Book, "open", 0), 1);
    }

    void answersMalformedCallsWithClearFaults_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QString>("message");
        const QUrl book = DocServerFixture::doc(Book);
        QTest::newRow("unknown service") << "Printer" << "print" << QVariantList() << "No service \"Printer\"";
        QTest::newRow("unknown method") << "Document" << "explode" << QVariantList() << "no method \"explode\"";
        QTest::newRow("too few arguments") << "Document" << "getPage" << QVariantList{book} << "takes 2 argument(s)";
        QTest::newRow("too many arguments") << "Basket" << "get" << QVariantList{1} << "takes 0 argument(s)";
        QTest::newRow("page as text") << "Document" << "getPage" << QVariantList{book, QStringLiteral("3")}
                                      << "argument 2 must be an integer";
        QTest::newRow("path as text") << "Document" << "open" << QVariantList{Book} << "argument 1 must be a document URL";
        QTest::newRow("pages not numbers") << "Basket" << "addToFavourites" << QVariantList{book, QStringList{"x"}}
                                           << "list of page numbers";
        QTest::newRow("order not a map") << "Basket" << "order" << QVariantList{QStringList{"1"}} << "must be a map";
        QTest::newRow("removal not nested") << "Basket" << "remove"
                                            << QVariantList{QVariantMap{{"ann@main", QStringLiteral("x")}}}
                                            << "map of documents";
    }

    void answersMalformedCallsWithClearFaults()
    {
        QFETCH(QString, service);
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(QString, message);
        ServerClient ann(m_fixture->url());
        QCOMPARE(ann.login("ann@main").code, 0);
        const ServerClient::Reply reply = ann.call(service, method, arguments);
        QCOMPARE(reply.code, 1003);
        QVERIFY2(reply.message.contains(message), qPrintable(reply.message));
        // The same session goes on being served.
        QCOMPARE(ann.call("Document", "open", {DocServerFixture::doc(Book)}).code, 0);
    }

    void answersOnTheChannelWithTheCallsId()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_fixture->server->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(requestFrame(4242, "User", "checkVersion", {13624}));
        socket.write(requestFrame(-7, "User", "checkVersion", {1}));
        QTRY_VERIFY(socket.bytesAvailable() >= 2 * Remoting::Protocol::HeaderSize);
        Remoting::Protocol protocol(&socket);
        QList<int> ids;
        QList<Remoting::ResponseMessage> responses;
        connect(&protocol, &Remoting::Protocol::responseReceived, this,
                [&](int id, const Remoting::ResponseMessage &response) {
                    ids.append(id);
                    responses.append(response);
                });
        protocol.read();
        QTRY_COMPARE(ids, (QList<int>{4242, -7}));
        QVERIFY(responses.at(0).faults().isEmpty());
        QCOMPARE(responses.at(1).faults().first().value<Remoting::Fault>().code(), 204);
    }

    void survivesBrokenFrames_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray body = Remoting::ValueCodec::encode(
            QVariant::fromValue(Remoting::RequestMessage("User", "checkVersion", {13624})));
        QTest::newRow("wrong signature") << frame(1, body, quint32(body.size()), 0x12345678u);
        QTest::newRow("four gigabytes announced") << frame(1, QByteArray(64, 'x'), 0xFFFFFFF0u);
        QTest::newRow("two megabytes announced") << frame(1, QByteArray(64, 'x'), 2 * 1024 * 1024);
        QTest::newRow("body of noise") << frame(1, QByteArray(40, '\xEE'), 40);
        QByteArray unknown = body;
        unknown.replace("Remoting::RequestMessage", "Remoting::RequestMassage");
        QTest::newRow("unknown message type") << frame(1, unknown, quint32(unknown.size()));
        QByteArray nested;
        for (int i = 0; i < 5000; ++i)
            nested += QByteArray::fromHex("0000000900000000 01").replace(' ', "");
        QTest::newRow("deeply nested lists") << frame(1, nested, quint32(nested.size()));
    }

    void survivesBrokenFrames()
    {
        QFETCH(QByteArray, bytes);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_fixture->server->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(bytes);
        // The server gives up on that channel...
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 10000);
        QTRY_COMPARE(m_fixture->server->channelCount(), 0);
        // ...and goes on serving everyone else.
        ServerClient ann(m_fixture->url());
        QCOMPARE(ann.login("ann@main").code, 0);
        QCOMPARE(ann.call("Document", "getPage", {DocServerFixture::doc(Book), 2u}).code, 0);
    }

    // Limits that keep slow, idle and greedy clients from holding the
    // server: each with its own short setting, and everyone else served.
    void frameThatTakesTooLongIsClosed()
    {
        m_fixture = std::make_unique<DocServerFixture>();
        QVERIFY(m_fixture->start({{"frameTimeoutMilliseconds", 200}}));
        QTcpSocket slow;
        slow.connectToHost(QHostAddress::LocalHost, m_fixture->server->port());
        QVERIFY(slow.waitForConnected(5000));
        const QByteArray whole = requestFrame(1, "User", "checkVersion", {13624});
        slow.write(whole.left(whole.size() - 3));
        QTRY_COMPARE_WITH_TIMEOUT(slow.state(), QAbstractSocket::UnconnectedState, 5000);
        QTRY_COMPARE(m_fixture->server->channelCount(), 0);
        ServerClient ann(m_fixture->url());
        QCOMPARE(ann.login("ann@main").code, 0);
    }

    void idleChannelIsClosed()
    {
        m_fixture = std::make_unique<DocServerFixture>();
        QVERIFY(m_fixture->start({{"idleTimeoutMilliseconds", 300}}));
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, m_fixture->server->port());
        QVERIFY(idle.waitForConnected(5000));
        QTcpSocket busy;
        busy.connectToHost(QHostAddress::LocalHost, m_fixture->server->port());
        QVERIFY(busy.waitForConnected(5000));
        QSignalSpy busyClosed(&busy, &QAbstractSocket::disconnected);
        // A channel that sends a frame now and then is not idle, however
        // long it stays.
        QTimer ping;
        connect(&ping, &QTimer::timeout, &busy, [&busy] { busy.write(requestFrame(1, "User", "checkVersion", {13624})); });
        ping.start(100);
        QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, 5000);
        QVERIFY(!busyClosed.wait(600));
        QCOMPARE(busy.state(), QAbstractSocket::ConnectedState);
    }

    // Before its session logs in a channel may send only small frames; a
    // reader who logged in may send as large a request as ever.
    void largeFramesOnlyAfterLogin()
    {
        const QString large(100 * 1024, QLatin1Char('x'));
        QTcpSocket stranger;
        stranger.connectToHost(QHostAddress::LocalHost, m_fixture->server->port());
        QVERIFY(stranger.waitForConnected(5000));
        stranger.write(requestFrame(1, "User", "checkVersion", {large}));
        QTRY_COMPARE_WITH_TIMEOUT(stranger.state(), QAbstractSocket::UnconnectedState, 5000);
        QTRY_COMPARE(m_fixture->server->channelCount(), 0);

        ServerClient ann(m_fixture->url());
        QCOMPARE(ann.login("ann@main").code, 0);
        QCOMPARE(ann.call("User", "checkVersion", {large}).code, 1003);
        QCOMPARE(ann.call("Document", "getPage", {DocServerFixture::doc(Book), 2u}).code, 0);
    }

    // The cap counts the channels of logged-in readers: one more is closed
    // at once, not left waiting, and there is room again once one goes.
    void channelsPerAddressAreCapped()
    {
        m_fixture = std::make_unique<DocServerFixture>();
        QVERIFY(m_fixture->start({{"maxConnectionsPerAddress", 2}}));
        ServerClient ann(m_fixture->url());
        ServerClient bob(m_fixture->url());
        QCOMPARE(ann.login("ann@main").code, 0);
        QCOMPARE(bob.login("ann@main").code, 0);
        QTcpSocket third;
        third.connectToHost(QHostAddress::LocalHost, m_fixture->server->port());
        QVERIFY(third.waitForConnected(5000));
        QTRY_COMPARE_WITH_TIMEOUT(third.state(), QAbstractSocket::UnconnectedState, 5000);
        QTRY_COMPARE(m_fixture->server->channelCount(), 2);
        QCOMPARE(ann.call("Document", "getPage", {DocServerFixture::doc(Book), 2u}).code, 0);
        QCOMPARE(bob.call("Document", "getPage", {DocServerFixture::doc(Book), 2u}).code, 0);
        bob.pool().close();
        QTRY_COMPARE(m_fixture->server->channelCount(), 1);
        ServerClient carl(m_fixture->url());
        QCOMPARE(carl.login("ann@main").code, 0);
    }

    // Channels that trickle their first frame cannot lock out the readers
    // behind their address: they are held to an allowance in which the
    // newest takes the place of the oldest, and closed after a short time.
    void slowStartersDoNotLockAnAddressOut()
    {
        m_fixture = std::make_unique<DocServerFixture>();
        QVERIFY(m_fixture->start({{"maxConnectionsPerAddress", 64},
                                  {"maxStartingConnectionsPerAddress", 4},
                                  {"firstFrameTimeoutMilliseconds", 1000}}));
        std::vector<std::unique_ptr<QTcpSocket>> starters;
        for (int i = 0; i < 64; ++i) {
            // One at a time, with the server's event loop running between.
            starters.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket *starter = starters.back().get();
            starter->connectToHost(QHostAddress::LocalHost, m_fixture->server->port());
            QTRY_VERIFY_WITH_TIMEOUT(starter->state() == QAbstractSocket::ConnectedState
                                         || starter->state() == QAbstractSocket::UnconnectedState,
                                     5000);
            starter->write(QByteArray(1, '\xef'));
        }
        QTRY_VERIFY(m_fixture->server->channelCount() <= 4);
        ServerClient ann(m_fixture->url());
        QCOMPARE(ann.login("ann@main").code, 0);
        QCOMPARE(ann.call("Document", "getPage", {DocServerFixture::doc(Book), 2u}).code, 0);
        // The starters that were let in go once their time is up; the
        // reader stays.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->server->channelCount(), 1, 5000);
        QCOMPARE(ann.call("Document", "getPage", {DocServerFixture::doc(Book), 3u}).code, 0);
    }

    // Guessing passwords gets slower with every failure, for the name and
    // for the address: an attempt made too early is refused, with a fault
    // that says so, even with the right password; once the wait is over the
    // right password gets in.
    void failedLoginsAreSlowedDown()
    {
        ServerClient guesser(m_fixture->url());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(guesser.login("ann@main", "wrong").code, 201);
        const ServerClient::Reply refused = guesser.login("ann@main");
        QCOMPARE(refused.code, 206);
        QVERIFY2(refused.message.contains("try again in 1 s"), qPrintable(refused.message));
        // Another name from the same address waits as long.
        QCOMPARE(guesser.login("bob@main", "wrong").code, 206);
        QTest::qWait(1100);
        QCOMPARE(guesser.login("ann@main").code, 0);
        // A success clears the count: the next mistake costs no wait.
        QCOMPARE(guesser.login("ann@main", "wrong").code, 201);
        QCOMPARE(guesser.login("ann@main").code, 0);
    }

    void openFileLimitIsTheHardLimit()
    {
        QVERIFY(DocServer::raiseOpenFileLimit());
        rlimit limit = {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        QCOMPARE(limit.rlim_cur, limit.rlim_max);
    }

    void demoConfigurationServesTheSampleBook()
    {
        // The generated demo configuration, with the baskets kept elsewhere.
        QFile file(QStringLiteral(VELLUMO_SAMPLES_DIR "/demo-config.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        json.insert("database", m_fixture->dir.filePath("demo.sqlite"));
        DocServerConfig config;
        QString error;
        QVERIFY2(config.parse(QJsonDocument(json).toJson(), QStringLiteral(VELLUMO_SAMPLES_DIR), &error),
                 qPrintable(error));
        QCOMPARE(config.port(), quint16(8080));
        config.setPort(0);
        DocServer demo(config);
        QVERIFY2(demo.start(&error), qPrintable(error));
        QUrl url = m_fixture->url();
        url.setPort(demo.port());
        const QUrl book = DocServerFixture::doc(Book);

        ServerClient reader(url);
        QCOMPARE(reader.login("reader@main", "reader").code, 0);
        const QVariantMap all = reader.call("Document", "open", {book}).result.toMap().value("rights").toMap();
        QCOMPARE(all.value("readLevel").toUInt(), 100u);
        QVERIFY(all.value("printRight").toBool());
        QVERIFY(all.value("downloadRight").toBool());
        QCOMPARE(reader.call("Document", "getPage", {book, 40u}).code, 0);

        ServerClient limited(url);
        QCOMPARE(limited.login("limited@main", "limited").code, 0);
        const QVariantMap half = limited.call("Document", "open", {book}).result.toMap().value("rights").toMap();
        QCOMPARE(half.value("readLevel").toUInt(), 50u);
        QVERIFY(!half.value("printRight").toBool());
        QVERIFY(!half.value("downloadRight").toBool());
        QCOMPARE(limited.call("Document", "getPage", {book, 20u}).code, 0);
        QCOMPARE(limited.call("Document", "getPage", {book, 21u}).code, 302);
        QCOMPARE(limited.call("Document", "getContents", {book}).code, 302);
    }

    void demoLaunchFilesInBothLayouts()
    {
        QFile plain(QStringLiteral(VELLUMO_SAMPLES_DIR "/launch/book-reader.vmo"));
        QVERIFY(plain.open(QIODevice::ReadOnly));
        const QByteArray xml = plain.readAll();
        QVERIFY(xml.startsWith("<?xml"));
        QVERIFY(xml.contains("<container_id>/book.pdf</container_id>"));
        QVERIFY(xml.contains("<login>reader@main</login>"));
        QVERIFY(xml.contains("<LMserver_path>127.0.0.1:8080</LMserver_path>"));

        QFile wrapped(QStringLiteral(VELLUMO_SAMPLES_DIR "/launch/book-limited.vmo"));
        QVERIFY(wrapped.open(QIODevice::ReadOnly));
        const QByteArray bytes = wrapped.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        const qsizetype end = bytes.indexOf("%%EOF");
        QVERIFY(end > 0);
        const QByteArray tail = bytes.mid(bytes.indexOf("<?xml", end));
        QVERIFY(tail.startsWith("<?xml"));
        QVERIFY(tail.contains("<login>limited@main</login>"));
        // The PDF part is a document of its own that any reader opens.
        std::unique_ptr<Poppler::Document> cover = Poppler::Document::loadFromData(bytes.left(end + 5));
        QVERIFY(cover);
        QCOMPARE(cover->numPages(), 1);
    }

    void stopsCleanlyOnSigterm()
    {
        m_fixture->server.reset(); // the database is the process's now
        QProcess process;
        const quint16 port = startDocServer(process, m_fixture->dir.filePath("config.json"));
        QVERIFY(port != 0);

        ServerClient ann(loopbackUrl(port));
        QCOMPARE(ann.login("ann@main").code, 0);

        process.terminate(); // SIGTERM
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_DocServer)
#include "tst_docserver.moc"
