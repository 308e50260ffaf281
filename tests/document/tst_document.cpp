#include "document/document.h"

#include "documentprobe.h"
#include "peerfixture.h"
#include "qt4answers.h"
#include "testenvironment.h"
#include "testpdf.h"

#include "connection/connection.h"
#include "remoting/fault.h"

#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using Remoting::Request;

namespace {

QVariantMap information(uint pagesCount = 7, uint readLevel = 100)
{
    return {{QStringLiteral("pagesCount"), pagesCount},
            {QStringLiteral("title"), QStringLiteral("Sample")},
            {QStringLiteral("author"), QStringLiteral("A. Writer")},
            {QStringLiteral("rights"),
             QVariantMap{{QStringLiteral("readLevel"), readLevel},
                         {QStringLiteral("printRight"), true},
                         {QStringLiteral("downloadRight"), true}}},
            {QStringLiteral("favourites"), QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("3")}}};
}

QList<QPair<QString, QString>> queryItems(const QVariant &url)
{
    return QUrlQuery(url.toUrl()).queryItems();
}

const QString GetPage = QStringLiteral("Document.getPage");

} // namespace

class tst_Document : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolateSettings(); }
    void init();
    void cleanup();

    void opening();
    void openAnswerWithEveryCoreType();
    void unreadableOpenAnswer();
    void openWithInvalidUrlDoesNothing();
    void closeRightAfterOpenSendsNothing();
    void failedOpen();
    void closeClearsAndAllowsReopening();
    void faultTable_data();
    void faultTable();
    void backgroundFaultOnTheWire();
    void readablePages_data();
    void readablePages();
    void oddInformationIsClamped_data();
    void oddInformationIsClamped();

    void pageAskedTwiceSendsOneRequest();
    void backgroundThenHighPromotes_data();
    void backgroundThenHighPromotes();
    void highThenBackgroundChangesNothing();
    void cancelling();
    void emptyAnswerIsAskedAgain();
    void pageLostWithTheLoginIsAskedAfterTheNextLogin();
    void oddValuesAreClamped_data();
    void oddValuesAreClamped();
    void pageSizes();
    void pageOwnSizeBeyondTwoHundredInches();
    void malformedAnswers();
    void contentsDownload();
    void pageCacheDropsLeastRecentlyUsed();
    void pinnedPageStaysAndKeepsItsRequest();

    void twoQuickSearchesEmitTheSecond();
    void rectangles();
    void closeCancelsOutstandingRequests();
    void accessRegistration_data();
    void accessRegistration();
    void favourites();

private:
    bool openDocument(const QVariantMap &info = information());
    Request *outstanding(const QString &method, quint32 page = 0) const;

    PeerFixture *m_fixture = nullptr;
    DocumentProbe *m_document = nullptr;
    QStringList m_record;
};

void tst_Document::init()
{
    m_fixture = new PeerFixture;
    m_document = new DocumentProbe(m_fixture->connection, m_fixture->documentUrl());
    m_record.clear();
    connect(m_document, &Document::stateChanged, this,
            [this](Document::State s) { m_record << QStringLiteral("state:%1").arg(int(s)); });
    connect(m_document, &Document::opened, this, [this] { m_record << QStringLiteral("opened"); });
    connect(m_document, &Document::closed, this, [this] { m_record << QStringLiteral("closed"); });
    connect(m_document, &Document::openError, this, [this] { m_record << QStringLiteral("openError"); });
    connect(m_document, &Document::error, this, [this](const QString &t) { m_record << QStringLiteral("error:") + t; });
}

void tst_Document::cleanup()
{
    delete m_document;
    delete m_fixture;
}

bool tst_Document::openDocument(const QVariantMap &info)
{
    m_fixture->peer.reply(QStringLiteral("Document"), QStringLiteral("open"), info);
    QSignalSpy opened(m_document, &Document::opened);
    m_document->open();
    return opened.wait(10000);
}

// The document's live request of that method (for that page), ignoring
// finished ones that wait for their deferred deletion.
Request *tst_Document::outstanding(const QString &method, quint32 page) const
{
    for (Request *r : m_document->findChildren<Request *>())
        if (r->method() == method && !r->isFinished() && (page == 0 || r->parameters().value(1).toUInt() == page))
            return r;
    return nullptr;
}

// ---- session ---------------------------------------------------------------

void tst_Document::opening()
{
    delete m_document;
    m_document = new DocumentProbe(
        m_fixture->connection,
        m_fixture->documentUrl(QStringLiteral("/books/sample.pdf?version=2&register=true&source=portal&register=1")));
    m_record.clear();
    connect(m_document, &Document::stateChanged, this,
            [this](Document::State s) { m_record << QStringLiteral("state:%1").arg(int(s)); });
    connect(m_document, &Document::opened, this, [this] { m_record << QStringLiteral("opened"); });

    m_fixture->peer.reply(QStringLiteral("Document"), QStringLiteral("open"), information());
    QSignalSpy opened(m_document, &Document::opened);
    m_document->open();
    QCOMPARE(m_document->state(), Document::Opening);
    m_document->open(); // ignored while opening
    QVERIFY(opened.wait(10000));
    QVERIFY(m_fixture->settle());

    QCOMPARE(m_record, QStringList({"state:1", "state:2", "opened"}));
    QCOMPARE(m_fixture->calls(QStringLiteral("Document.open")).size(), 1);
    const QVariantList args = m_fixture->arguments(QStringLiteral("Document.open"));
    QCOMPARE(args.size(), 1);
    QCOMPARE(queryItems(args.at(0)), (QList<QPair<QString, QString>>{{"version", "2"}, {"source", "portal"}, {"register", "false"}}));
    QCOMPARE(args.at(0).toUrl().path(), QStringLiteral("/books/sample.pdf"));

    QCOMPARE(m_document->pagesCount(), 7u);
    QCOMPARE(m_document->title(), QStringLiteral("Sample"));
    QCOMPARE(m_document->author(), QStringLiteral("A. Writer"));
    QVERIFY(m_document->printRight());
    QVERIFY(!m_document->printExRight());
    QVERIFY(m_document->downloadRight());
}

// An open answer from an older server carries keys of every Qt 4 core type
// beside those the document reads; the document opens.
void tst_Document::openAnswerWithEveryCoreType()
{
    m_fixture->peer.replyRaw(QStringLiteral("Document"), QStringLiteral("open"), Qt4Answers::response(information(9, 50)));
    QSignalSpy opened(m_document, &Document::opened);
    m_document->open();
    QVERIFY(opened.wait(10000));
    QCOMPARE(m_document->pagesCount(), 9u);
    QCOMPARE(m_document->readablePagesCount(), 5);
    QCOMPARE(m_document->title(), information().value(QStringLiteral("title")).toString());
}

// A value the client cannot read fails the open with a text for the reader;
// the connection serves the next request.
void tst_Document::unreadableOpenAnswer()
{
    m_fixture->peer.replyRaw(QStringLiteral("Document"), QStringLiteral("open"),
                             QByteArray::fromHex("0000007f00" "0000001a" "52656d6f74696e673a3a526573706f6e73654d657373616765"
                                                 "00" "0000004300" "01ffff0000ffff00000000" "00000000"));
    m_document->open();
    QTRY_VERIFY(m_record.contains(QStringLiteral("openError")));
    QVERIFY(m_record.contains(QStringLiteral("error:The server's answer could not be read: it holds a value of type "
                                             "67, which this program cannot read.")));
    QCOMPARE(m_document->state(), Document::Closed);
    QVERIFY(m_fixture->settle());
}

void tst_Document::openWithInvalidUrlDoesNothing()
{
    Document document(m_fixture->connection, QUrl());
    QSignalSpy changed(&document, &Document::stateChanged);
    document.open();
    QVERIFY(m_fixture->settle());
    QCOMPARE(document.state(), Document::Closed);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_fixture->calls(QStringLiteral("Document.open")).size(), 0);
}

void tst_Document::closeRightAfterOpenSendsNothing()
{
    // The open request waits for the event loop; a close() before that must
    // not let a late open bring the document back.
    m_document->open();
    m_document->close();
    QVERIFY(m_fixture->settle());
    QCOMPARE(m_fixture->calls(QStringLiteral("Document.open")).size(), 0);
    QCOMPARE(m_document->state(), Document::Closed);
    QCOMPARE(m_record, QStringList({"state:1", "state:0", "closed"}));
}

void tst_Document::failedOpen()
{
    m_fixture->peer.fail(QStringLiteral("Document"), QStringLiteral("open"), Remoting::Fault(302, QStringLiteral("no")));
    QSignalSpy closed(m_document, &Document::closed);
    m_document->open();
    QVERIFY(closed.wait(10000));
    QCOMPARE(m_record, QStringList({"state:1",
                                    "error:Authorization failed\r\nYou have no permission to open this document.",
                                    "openError", "state:0", "closed"}));
}

void tst_Document::closeClearsAndAllowsReopening()
{
    QVERIFY(openDocument());
    m_document->close();
    QCOMPARE(m_document->state(), Document::Closed);
    QCOMPARE(m_document->pagesCount(), 0u);
    QCOMPARE(m_document->title(), QString());
    m_document->close(); // already closed: no second signal
    QCOMPARE(m_record.count(QStringLiteral("closed")), 1);
    QVERIFY(openDocument());
    QCOMPARE(m_document->pagesCount(), 7u);
    QCOMPARE(m_fixture->calls(QStringLiteral("Document.open")).size(), 2);
}

void tst_Document::faultTable_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("foreground");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("unavailable");
    QTest::addColumn<int>("corrupted");

    QTest::newRow("302") << 302 << true << "Authorization failed\r\nYou have no permission to open this document." << 0 << 0;
    QTest::newRow("303") << 303 << true << "Document server is temporarily unavailable. Please, try again in a minute." << 1 << 0;
    QTest::newRow("305") << 305 << true << "Authorization failed\r\nYou cannot open this document from your network address." << 0 << 0;
    QTest::newRow("1001") << 1001 << true << "Document is not found on the server." << 0 << 0;
    QTest::newRow("1002") << 1002 << true << "Document is corrupted." << 0 << 1;
    QTest::newRow("1003") << 1003 << true << "server's own words" << 0 << 0;
    QTest::newRow("connection lost") << -1 << true << QString() << 0 << 0;
    QTest::newRow("login refused") << 201 << true << QString() << 0 << 0;
    QTest::newRow("unknown") << 4711 << true << QString() << 0 << 0;
    QTest::newRow("303 background") << 303 << false << QString() << 1 << 0;
    QTest::newRow("1002 background") << 1002 << false << QString() << 0 << 1;
    QTest::newRow("302 background") << 302 << false << QString() << 0 << 0;
}

void tst_Document::faultTable()
{
    QFETCH(int, code);
    QFETCH(bool, foreground);
    QFETCH(QString, text);
    QFETCH(int, unavailable);
    QFETCH(int, corrupted);

    Request request;
    request.addFault(Remoting::Fault(code, QStringLiteral("server's own words")));
    request.addFault(Remoting::Fault(1002, QStringLiteral("second fault is not looked at")));
    request.setProperty("foreground", foreground);
    QSignalSpy errors(m_document, &Document::error);
    QSignalSpy unavailableSpy(m_document, &Document::serviceUnavailable);
    QSignalSpy corruptedSpy(m_document, &Document::corrupted);
    m_document->handleFailure(&request);

    QCOMPARE(errors.count(), text.isEmpty() ? 0 : 1);
    if (!text.isEmpty())
        QCOMPARE(errors.at(0).at(0).toString(), text);
    QCOMPARE(unavailableSpy.count(), unavailable);
    QCOMPARE(corruptedSpy.count(), corrupted);
}

void tst_Document::backgroundFaultOnTheWire()
{
    QVERIFY(openDocument());
    m_fixture->peer.fail(QStringLiteral("Document"), QStringLiteral("getPage"), Remoting::Fault(1002, QStringLiteral("bad")));
    QSignalSpy corrupted(m_document, &Document::corrupted);
    QSignalSpy errors(m_document, &Document::error);
    m_document->sendBackgroundPageRequest(3);
    QVERIFY(corrupted.wait(10000));
    QVERIFY(m_fixture->settle());
    QCOMPARE(corrupted.count(), 1);
    QCOMPARE(errors.count(), 0);
    QVERIFY(!m_document->hasPage(3));
}

void tst_Document::readablePages_data()
{
    QTest::addColumn<uint>("pages");
    QTest::addColumn<uint>("level");
    QTest::addColumn<int>("readable");
    QTest::newRow("half of seven") << 7u << 50u << 4;
    QTest::newRow("none") << 7u << 0u << 0;
    QTest::newRow("all") << 7u << 100u << 7;
    QTest::newRow("a third of 300") << 300u << 33u << 99;
    QTest::newRow("no rights") << 7u << uint(-1) << -1;
}

void tst_Document::readablePages()
{
    QFETCH(uint, pages);
    QFETCH(uint, level);
    QFETCH(int, readable);
    Request request;
    QVariantMap info = information(pages, level);
    if (level == uint(-1)) {
        info.remove(QStringLiteral("rights")); // a missing key reads as 0
        readable = 0;
    }
    request.setResult(info);
    m_document->processDocumentInformation(&request);
    QCOMPARE(m_document->readablePagesCount(), readable);
    QCOMPARE(m_document->isPageReadable(1), readable >= 1);
    QCOMPARE(m_document->isPageReadable(readable), readable >= 1); // there is no page 0
    QVERIFY(!m_document->isPageReadable(readable + 1));
}

// Counts and levels as odd servers send them, in whatever type: kept in
// their range, so no view makes negative or a hundred million rows.
void tst_Document::oddInformationIsClamped_data()
{
    QTest::addColumn<QVariant>("pagesCount");
    QTest::addColumn<QVariant>("readLevel");
    QTest::addColumn<uint>("pages");
    QTest::addColumn<uint>("level");
    QTest::newRow("negative count") << QVariant(-5) << QVariant(100) << 0u << 100u;
    QTest::newRow("all bits set") << QVariant(uint(-1)) << QVariant(100) << 100000u << 100u;
    QTest::newRow("hundred million") << QVariant(1e8) << QVariant(100) << 100000u << 100u;
    QTest::newRow("not a number") << QVariant(qQNaN()) << QVariant(qQNaN()) << 0u << 0u;
    QTest::newRow("as text") << QVariant(QStringLiteral("12")) << QVariant(QStringLiteral("50")) << 12u << 50u;
    QTest::newRow("64-bit") << QVariant::fromValue(qint64(9)) << QVariant::fromValue(short(100)) << 9u << 100u;
    QTest::newRow("level above 100") << QVariant(7u) << QVariant(250) << 7u << 100u;
    QTest::newRow("negative level") << QVariant(7u) << QVariant(-20) << 7u << 0u;
    QTest::newRow("infinite level") << QVariant(7u) << QVariant(qInf()) << 7u << 0u;
}

void tst_Document::oddInformationIsClamped()
{
    QFETCH(QVariant, pagesCount);
    QFETCH(QVariant, readLevel);
    QFETCH(uint, pages);
    QFETCH(uint, level);
    Request request;
    request.setResult(QVariantMap{{QStringLiteral("pagesCount"), pagesCount},
                                  {QStringLiteral("rights"), QVariantMap{{QStringLiteral("readLevel"), readLevel}}}});
    m_document->processDocumentInformation(&request);
    QCOMPARE(m_document->pagesCount(), pages);
    QCOMPARE(m_document->readLevel(), level);
    QVERIFY(m_document->readablePagesCount() >= 0);
    QVERIFY(m_document->readablePagesCount() <= int(pages));
    QVERIFY(!m_document->isPageReadable(0));
    QVERIFY(!m_document->isPageReadable(-1));
}

// ---- pages -----------------------------------------------------------------

void tst_Document::pageAskedTwiceSendsOneRequest()
{
    QVERIFY(openDocument());
    m_fixture->peer.silence(QStringLiteral("Document"), QStringLiteral("getPage"));
    m_document->sendPageRequest(5);
    m_document->sendPageRequest(5);
    QVERIFY(m_fixture->settle());
    QCOMPARE(m_fixture->calls(GetPage).size(), 1);
    const QVariantList args = m_fixture->arguments(GetPage);
    QCOMPARE(args.at(0).toUrl(), m_document->url());
    QCOMPARE(args.at(1).metaType(), QMetaType::fromType<uint>());
    QCOMPARE(args.at(1).toUInt(), 5u);

    QSignalSpy ready(m_document, &Document::readyPage);
    m_fixture->peer.answer(m_fixture->calls(GetPage).first(), Remoting::ResponseMessage(TestPdf::make()));
    QVERIFY(ready.wait(10000));
    QCOMPARE(ready.first().first().toInt(), 5);
    QVERIFY(m_document->hasPage(5));
    QCOMPARE(m_document->pageSize(5), QSizeF(595, 842));
}

void tst_Document::backgroundThenHighPromotes_data()
{
    QTest::addColumn<bool>("written");
    QTest::newRow("still queued") << false;
    QTest::newRow("already written") << true;
}

void tst_Document::backgroundThenHighPromotes()
{
    QFETCH(bool, written);
    QVERIFY(openDocument());
    m_fixture->peer.silence(QStringLiteral("Document"), QStringLiteral("getPage"));
    m_document->sendBackgroundPageRequest(5);
    QPointer<Request> request = outstanding(QStringLiteral("getPage"));
    QVERIFY(request);
    QVERIFY(!request->property("urgent").toBool());
    if (written)
        QTRY_COMPARE(m_fixture->calls(GetPage).size(), 1);

    QSignalSpy progress(m_document, &Document::progress);
    m_document->sendPageRequest(5);
    QCOMPARE(outstanding(QStringLiteral("getPage")), request.data());
    QVERIFY(request->property("urgent").toBool());
    QVERIFY(request->property("foreground").toBool());
    request->setProgress(300, 1200);
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.first(), QVariantList({300, 1200}));

    QVERIFY(m_fixture->settle());
    QCOMPARE(m_fixture->calls(GetPage).size(), 1);

    // A later page the reader waits for takes the progress display over.
    m_document->sendPageRequest(6);
    request->setProgress(600, 1200);
    QCOMPARE(progress.count(), 1);
}

void tst_Document::highThenBackgroundChangesNothing()
{
    QVERIFY(openDocument());
    m_fixture->peer.silence(QStringLiteral("Document"), QStringLiteral("getPage"));
    m_document->sendPageRequest(5);
    m_document->sendBackgroundPageRequest(5);
    Request *request = outstanding(QStringLiteral("getPage"));
    QVERIFY(request->property("urgent").toBool());
    QVERIFY(request->property("foreground").toBool());
    QVERIFY(m_fixture->settle());
    QCOMPARE(m_fixture->calls(GetPage).size(), 1);
}

void tst_Document::cancelling()
{
    QVERIFY(openDocument());
    m_fixture->peer.silence(QStringLiteral("Document"), QStringLiteral("getPage"));
    QSignalSpy ready(m_document, &Document::readyPage);

    // The page under the reader's eyes survives a thumbnail's withdrawal.
    m_document->sendPageRequest(5);
    QPointer<Request> urgent = outstanding(QStringLiteral("getPage"));
    QSignalSpy urgentCancelled(urgent.data(), qOverload<>(&Request::cancelled));
    QTRY_COMPARE(m_fixture->calls(GetPage).size(), 1);
    m_document->cancelPageRequest(5, false);
    QCOMPARE(urgentCancelled.count(), 0);
    m_fixture->peer.answer(m_fixture->calls(GetPage).at(0), Remoting::ResponseMessage(TestPdf::make()));
    QVERIFY(ready.wait(10000));
    QCOMPARE(ready.last().first().toInt(), 5);

    // A high-priority withdrawal cancels it.
    m_document->sendPageRequest(6);
    QPointer<Request> six = outstanding(QStringLiteral("getPage"), 6);
    QSignalSpy sixCancelled(six.data(), qOverload<>(&Request::cancelled));
    m_document->cancelPageRequest(6, true);
    QCOMPARE(sixCancelled.count(), 1);
    QTRY_VERIFY(!six);

    // A background page is withdrawn by a background cancel, and asking for
    // it again right away sends a fresh request.
    m_document->sendBackgroundPageRequest(7);
    QPointer<Request> seven = outstanding(QStringLiteral("getPage"), 7);
    m_document->cancelPageRequest(7, false);
    m_document->sendBackgroundPageRequest(7);
    QTRY_VERIFY(!seven);
    QVERIFY(outstanding(QStringLiteral("getPage"), 7));
    QVERIFY(m_fixture->settle());
    QCOMPARE(m_fixture->calls(GetPage).last().request.arguments().at(1).toUInt(), 7u);
    QCOMPARE(ready.count(), 1);
    QVERIFY(!m_document->hasPage(6));
}

// An empty answer is no page: the reader may ask again and get it; a page
// that is held is never asked for again.
void tst_Document::emptyAnswerIsAskedAgain()
{
    QVERIFY(openDocument());
    m_fixture->peer.reply(QStringLiteral("Document"), QStringLiteral("getPage"), QByteArray(""));
    m_fixture->peer.reply(QStringLiteral("Document"), QStringLiteral("getPage"), TestPdf::make(300, 500));
    QSignalSpy ready(m_document, &Document::readyPage);
    m_document->sendPageRequest(4);
    QVERIFY(ready.wait(10000));
    QVERIFY(!m_document->hasPage(4));
    QCOMPARE(m_document->pageSize(4), QSizeF(-1, -1));
    m_document->sendPageRequest(4);
    QVERIFY(ready.wait(10000));
    QVERIFY(m_document->hasPage(4));
    QCOMPARE(m_document->pageSize(4), QSizeF(300, 500));
    m_document->sendPageRequest(4);
    m_document->sendBackgroundPageRequest(4);
    QVERIFY(m_fixture->settle());
    QCOMPARE(m_fixture->calls(GetPage).size(), 2);
}

// The server forgot the login behind a link that still stands: the page is
// not given up but asked again once the connection has logged in anew.
void tst_Document::pageLostWithTheLoginIsAskedAfterTheNextLogin()
{
    Connection::setPauseSeam([](int) { return 1; });
    const auto restore = qScopeGuard([] { Connection::setPauseSeam({}); });
    QVERIFY(openDocument());
    m_fixture->peer.fail(QStringLiteral("Document"), QStringLiteral("getPage"),
                         Remoting::Fault(301, QStringLiteral("Not logged in")));
    m_fixture->peer.reply(QStringLiteral("Document"), QStringLiteral("getPage"), TestPdf::make(300, 500));
    QSignalSpy failed(m_document, &Document::pageRequestFailed);
    QSignalSpy ready(m_document, &Document::readyPage);
    QSignalSpy errors(m_document, &Document::error);
    m_document->sendPageRequest(4);
    QVERIFY(ready.wait(10000));
    QVERIFY(m_document->hasPage(4));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(errors.size(), 0);
    QCOMPARE(m_fixture->calls(GetPage).size(), 2);
    QCOMPARE(m_fixture->calls(QStringLiteral("User.auth")).size(), 2);
}

// Sizes as odd servers send them: unknown unless finite, positive and no
// larger than any page could be; PDF's usual 200 inches are no limit.
void tst_Document::oddValuesAreClamped_data()
{
    QTest::addColumn<QVariant>("answered");
    QTest::addColumn<QSizeF>("kept");
    QTest::newRow("sane") << QVariant(QSizeF(595, 842)) << QSizeF(595, 842);
    QTest::newRow("not a number") << QVariant(QSizeF(qQNaN(), 842)) << QSizeF(-1, -1);
    QTest::newRow("infinite") << QVariant(QSizeF(595, qInf())) << QSizeF(-1, -1);
    QTest::newRow("negative") << QVariant(QSizeF(-595, 842)) << QSizeF(-1, -1);
    QTest::newRow("zero") << QVariant(QSizeF(0, 842)) << QSizeF(-1, -1);
    QTest::newRow("huge") << QVariant(QSizeF(1e300, 1e12)) << QSizeF(-1, -1);
    QTest::newRow("largest PDF page") << QVariant(QSizeF(14400, 200)) << QSizeF(14400, 200);
    QTest::newRow("beyond 200 inches") << QVariant(QSizeF(15000, 200)) << QSizeF(15000, 200);
    QTest::newRow("absurd") << QVariant(QSizeF(2e6, 200)) << QSizeF(-1, -1);
    QTest::newRow("whole numbers") << QVariant(QSize(200, 300)) << QSizeF(200, 300);
}

void tst_Document::oddValuesAreClamped()
{
    QFETCH(QVariant, answered);
    QFETCH(QSizeF, kept);
    Request request;
    request.setResult(QVariantList{answered});
    m_document->processPagesSizes(&request);
    QCOMPARE(m_document->pageSize(1), kept);
}

void tst_Document::pageSizes()
{
    QVERIFY(openDocument());
    m_fixture->peer.silence(QStringLiteral("Document"), QStringLiteral("getPagesSizes"));
    m_fixture->peer.reply(QStringLiteral("Document"), QStringLiteral("getPagesSizes"),
                          QVariantList{QSizeF(595, 842), QStringLiteral("junk"), QSizeF(842, 595)});
    QSignalSpy sizes(m_document, &Document::readyPagesSizes);
    m_document->sendPagesSizesRequest();
    QTRY_COMPARE(m_fixture->calls(QStringLiteral("Document.getPagesSizes")).size(), 1);
    m_document->sendPagesSizesRequest(); // the first is still outstanding
    QVERIFY(m_fixture->settle());
    QCOMPARE(m_fixture->calls(QStringLiteral("Document.getPagesSizes")).size(), 1);
    QCOMPARE(m_fixture->arguments(QStringLiteral("Document.getPagesSizes")), QVariantList{m_document->url()});

    // The silenced first call is never answered; after its cancellation a
    // new call goes out and is answered.
    outstanding(QStringLiteral("getPagesSizes"))->cancel();
    QTRY_VERIFY(!outstanding(QStringLiteral("getPagesSizes")));
    m_document->sendPagesSizesRequest();
    QVERIFY(sizes.wait(10000));
    QCOMPARE(m_fixture->calls(QStringLiteral("Document.getPagesSizes")).size(), 2);
    QCOMPARE(m_document->pageSize(1), QSizeF(595, 842));
    QCOMPARE(m_document->pageSize(2), QSizeF(-1, -1));
    QCOMPARE(m_document->pageSize(3), QSizeF(842, 595));
    QCOMPARE(m_document->pageSize(4), QSizeF(-1, -1));

    // A page that arrives brings its own size, turned by its own rotation;
    // arriving junk is held, with no size, and renders to nothing.
    m_fixture->peer.reply(QStringLiteral("Document"), QStringLiteral("getPage"),
                          TestPdf::rotated(TestPdf::make(300, 500), 90));
    m_fixture->peer.reply(QStringLiteral("Document"), QStringLiteral("getPage"), QByteArray("not a pdf"));
    QSignalSpy ready(m_document, &Document::readyPage);
    m_document->sendBackgroundPageRequest(4);
    QVERIFY(ready.wait(10000));
    QCOMPARE(m_document->pageSize(4), QSizeF(500, 300));

    m_document->sendBackgroundPageRequest(1);
    QVERIFY(ready.wait(10000));
    QVERIFY(m_document->hasPage(1));
    QCOMPARE(m_document->pageSize(1), QSizeF(-1, -1));
    QVERIFY(m_document->generateImage(1, 72, false).result().isNull());
    QCOMPARE(m_document->generateImage(4, 72, false).result().size(), QSize(500, 300));
}

// The PDF's own size wins over the list's, also beyond 200 inches: it is
// what the view decides to render whole or in tiles by.
void tst_Document::pageOwnSizeBeyondTwoHundredInches()
{
    QVERIFY(openDocument());
    m_fixture->peer.reply(QStringLiteral("Document"), QStringLiteral("getPagesSizes"),
                          QVariantList{QSizeF(595, 842), QSizeF(595, 842)});
    QSignalSpy sizes(m_document, &Document::readyPagesSizes);
    m_document->sendPagesSizesRequest();
    QVERIFY(sizes.wait(10000));
    m_fixture->peer.reply(QStringLiteral("Document"), QStringLiteral("getPage"),
                          TestPdf::withMediaBox(TestPdf::make(), 15000, 15000));
    QSignalSpy ready(m_document, &Document::readyPage);
    m_document->sendBackgroundPageRequest(2);
    QVERIFY(ready.wait(10000));
    QCOMPARE(m_document->pageSize(2), QSizeF(15000, 15000));
}

void tst_Document::malformedAnswers()
{
    Request request;
    request.setResult(QStringLiteral("not a map"));
    m_document->processDocumentInformation(&request);
    QCOMPARE(m_document->state(), Document::Opened);
    QCOMPARE(m_document->pagesCount(), 0u);
    QCOMPARE(m_document->readablePagesCount(), 0);

    QSignalSpy sizes(m_document, &Document::readyPagesSizes);
    request.setResult(42);
    m_document->processPagesSizes(&request);
    QCOMPARE(sizes.count(), 1);
    QCOMPARE(m_document->pageSize(1), QSizeF(-1, -1));

    QSignalSpy rectangles(m_document, &Document::readyWordRectangles);
    request.setResult(QVariantList{QRectF(1, 2, 3, 4), QStringLiteral("junk")});
    m_document->processRectangles(&request);
    QCOMPARE(rectangles.last().first().value<QList<QRectF>>(), (QList<QRectF>{QRectF(1, 2, 3, 4), QRectF()}));
    request.setResult(QVariantMap());
    m_document->processRectangles(&request);
    QCOMPARE(rectangles.last().first().value<QList<QRectF>>(), QList<QRectF>());

    QSignalSpy search(m_document, &Document::readySearch);
    request.setResult(QVariantMap{{QStringLiteral("3"), QStringList{QStringLiteral("x")}}});
    m_document->processSearchResult(&request);
    QCOMPARE(search.last().first().value<SearchResult>(), SearchResult());
    const SearchResult found{{3, {QStringLiteral("a <b>hit</b>")}}};
    request.setResult(QVariant::fromValue(found));
    m_document->processSearchResult(&request);
    QCOMPARE(search.last().first().value<SearchResult>(), found);

    QSignalSpy ready(m_document, &Document::readyPage);
    Request page;
    page.addParameter(m_document->url());
    page.addParameter(quint32(2));
    page.setResult(QVariantMap{{QStringLiteral("a"), 1}});
    m_document->processPage(&page);
    QCOMPARE(ready.count(), 1);
    QVERIFY(!m_document->hasPage(2));
    QCOMPARE(m_document->pageSize(2), QSizeF(-1, -1));
}

// Pages of 1,000 bytes in a cache of 3,000: the fourth arrival drops the
// page used longest ago, not one read since; a dropped page is asked for
// again.
void tst_Document::pageCacheDropsLeastRecentlyUsed()
{
    QVERIFY(openDocument());
    m_document->setPageCacheLimit(3000);
    const QByteArray bytes(1000, 'x');
    for (quint32 page : {1u, 2u, 3u})
        m_document->answer(&DocumentProbe::processPage, bytes, {m_document->url(), page});
    QCOMPARE(m_document->pageCacheBytes(), 3000);
    m_document->page(1); // read: now the most recent
    m_document->answer(&DocumentProbe::processPage, bytes, {m_document->url(), 4u});
    QVERIFY(m_document->hasPage(1));
    QVERIFY(!m_document->hasPage(2));
    QVERIFY(m_document->hasPage(3));
    QVERIFY(m_document->hasPage(4));
    QCOMPARE(m_document->pageCacheBytes(), 3000);

    m_fixture->peer.silence(QStringLiteral("Document"), QStringLiteral("getPage"));
    m_document->sendPageRequest(2);
    QVERIFY(outstanding(QStringLiteral("getPage"), 2));
    QVERIFY(m_document->isPageRequested(2));

    // A smaller limit takes effect at once.
    m_document->setPageCacheLimit(1000);
    QCOMPARE(m_document->pageCacheBytes(), 1000);
    QVERIFY(m_document->hasPage(4));
}

// The page on screen and pages a print job waits for are pinned: the cache
// never drops them, and a thumbnail scrolling away does not withdraw their
// background request.
void tst_Document::pinnedPageStaysAndKeepsItsRequest()
{
    QVERIFY(openDocument());
    m_document->setPageCacheLimit(1500);
    const QByteArray bytes(1000, 'x');
    m_document->pinPage(1);
    m_document->pinPage(1);
    m_document->answer(&DocumentProbe::processPage, bytes, {m_document->url(), 1u});
    m_document->answer(&DocumentProbe::processPage, bytes, {m_document->url(), 2u});
    m_document->answer(&DocumentProbe::processPage, bytes, {m_document->url(), 3u});
    QVERIFY(m_document->hasPage(1));
    QVERIFY(!m_document->hasPage(2));
    QVERIFY(m_document->hasPage(3)); // the page just arrived stays for its readers
    m_document->unpinPage(1);
    QVERIFY(m_document->hasPage(1)); // still pinned once
    QVERIFY(!m_document->hasPage(3)); // the cache is back within its limit
    m_document->unpinPage(1);
    QVERIFY(m_document->hasPage(1)); // fits
    m_document->answer(&DocumentProbe::processPage, bytes, {m_document->url(), 4u});
    QVERIFY(!m_document->hasPage(1)); // unpinned, it goes like any other
    QVERIFY(m_document->hasPage(4));

    m_fixture->peer.silence(QStringLiteral("Document"), QStringLiteral("getPage"));
    m_document->pinPage(5);
    m_document->sendBackgroundPageRequest(5);
    m_document->sendBackgroundPageRequest(6);
    m_document->cancelPageRequest(5, false);
    m_document->cancelPageRequest(6, false);
    QVERIFY(m_document->isPageRequested(5));
    QVERIFY(!m_document->isPageRequested(6));
}

void tst_Document::contentsDownload()
{
    QVERIFY(openDocument());
    const QByteArray contents = TestPdf::make(595, 842, 3);
    m_fixture->peer.reply(QStringLiteral("Document"), QStringLiteral("getContents"), contents);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sample.pdf"));
    {
        QFile old(file); // an older, longer file is replaced, not overwritten in part
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(contents.size() * 2, 'x'));
    }
    QSignalSpy savedTo(m_document, &Document::contentsSaved);
    const QString unwritable = dir.filePath(QStringLiteral("missing/folder/sample.pdf"));
    m_document->saveContents(file);
    m_document->saveContents(unwritable);
    QTRY_COMPARE(m_fixture->calls(QStringLiteral("Document.getContents")).size(), 2);
    QVERIFY(m_fixture->settle());
    QTRY_VERIFY(!outstanding(QStringLiteral("getContents")));
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), contents);
    // Each download tells the reader how it ended.
    QCOMPARE(savedTo.count(), 1);
    QCOMPARE(savedTo.first().first().toString(), file);
    const QStringList errors = m_record.filter(QStringLiteral("error:"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("error:The document could not be saved to ") + unwritable),
             qPrintable(errors.first()));
    QCOMPARE(m_fixture->arguments(QStringLiteral("Document.getContents")), QVariantList{m_document->url()});
}

// ---- search, close, registration, favourites ---------------------------------

void tst_Document::twoQuickSearchesEmitTheSecond()
{
    QVERIFY(openDocument());
    m_fixture->peer.silence(QStringLiteral("Document"), QStringLiteral("search"));
    m_fixture->peer.reply(QStringLiteral("Document"), QStringLiteral("search"), QVariant());
    QSignalSpy results(m_document, &Document::readySearch);
    m_document->sendSearchRequest(QStringLiteral("Lorem"));
    QTRY_COMPARE(m_fixture->calls(QStringLiteral("Document.search")).size(), 1);
    QPointer<Request> first = outstanding(QStringLiteral("search"));
    m_document->sendSearchRequest(QStringLiteral(" ipsum "));
    QVERIFY(results.wait(10000));
    QTRY_VERIFY(!first); // cancelled and gone

    // The first search's late answer is ignored.
    m_fixture->peer.answer(m_fixture->calls(QStringLiteral("Document.search")).first(), Remoting::ResponseMessage());
    QVERIFY(m_fixture->settle());
    QCOMPARE(results.count(), 1);
    QCOMPARE(results.first().first().value<SearchResult>(), SearchResult());
    const QVariantList args = m_fixture->arguments(QStringLiteral("Document.search"), 1);
    QCOMPARE(args, (QVariantList{m_document->url(), QStringLiteral(" ipsum ")}));
}

void tst_Document::rectangles()
{
    QVERIFY(openDocument());
    const QVariantList boxes{QRectF(10, 20, 30, 8), QRectF(10, 40, 25, 8)};
    m_fixture->peer.reply(QStringLiteral("Document"), QStringLiteral("getRectangles"), boxes);
    m_fixture->peer.reply(QStringLiteral("Document"), QStringLiteral("getRectangles"), QVariantList());
    QSignalSpy ready(m_document, &Document::readyWordRectangles);
    m_document->sendRectanglesRequest(3, QStringLiteral("word"));
    QVERIFY(ready.wait(10000));
    QCOMPARE(ready.first().first().value<QList<QRectF>>(), (QList<QRectF>{QRectF(10, 20, 30, 8), QRectF(10, 40, 25, 8)}));
    const QVariantList args = m_fixture->arguments(QStringLiteral("Document.getRectangles"));
    QCOMPARE(args.size(), 3);
    QCOMPARE(args.at(1).metaType(), QMetaType::fromType<uint>());
    QCOMPARE(args.at(1).toUInt(), 3u);
    QCOMPARE(args.at(2).toString(), QStringLiteral("word"));

    m_document->sendRectanglesRequest(4, QStringLiteral("word"));
    QVERIFY(ready.wait(10000));
    QVERIFY(ready.last().first().value<QList<QRectF>>().isEmpty());
}

void tst_Document::closeCancelsOutstandingRequests()
{
    QVERIFY(openDocument());
    m_fixture->peer.silence(QStringLiteral("Document"), QStringLiteral("getPage"));
    m_fixture->peer.silence(QStringLiteral("Document"), QStringLiteral("search"));
    m_fixture->peer.silence(QStringLiteral("Basket"), QStringLiteral("getFavourites"));

    QSignalSpy page(m_document, &Document::readyPage);
    QSignalSpy search(m_document, &Document::readySearch);
    QSignalSpy favourites(m_document, &Document::favouritesRefreshed);
    m_document->sendPageRequest(2);
    m_document->sendSearchRequest(QStringLiteral("word"));
    m_document->refreshFavourites();
    // Channels are few; the third call may still wait in the queue.
    QTRY_VERIFY(m_fixture->peer.requests().size() >= 4);

    m_document->close();
    QTRY_VERIFY(m_document->findChildren<Request *>().isEmpty());
    for (const TestPeer::Received &call : m_fixture->peer.requests())
        if (call.request.service() != QLatin1String("User"))
            m_fixture->peer.answer(call, Remoting::ResponseMessage(QStringList{QStringLiteral("1")}));
    QVERIFY(m_fixture->settle());
    QCOMPARE(page.count(), 0);
    QCOMPARE(search.count(), 0);
    QCOMPARE(favourites.count(), 0);
}

void tst_Document::accessRegistration_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QVariantList>("rest");
    QTest::newRow("page view") << 0 << "Document.registerPageAccess" << "view" << QVariantList{quint32(3), true};
    QTest::newRow("page print") << 1 << "Document.registerPageAccess" << "print" << QVariantList{quint32(4), true};
    QTest::newRow("document open") << 2 << "Document.registerDocumentAccess" << "open" << QVariantList{true};
    QTest::newRow("document open failed") << 3 << "Document.registerDocumentAccess" << "open" << QVariantList{false};
    QTest::newRow("document print") << 4 << "Document.registerDocumentAccess" << "print" << QVariantList{true};
}

void tst_Document::accessRegistration()
{
    QFETCH(int, slot);
    QFETCH(QString, call);
    QFETCH(QString, action);
    QFETCH(QVariantList, rest);
    switch (slot) {
    case 0: m_document->registerPageView(3); break;
    case 1: m_document->registerPagePrint(4); break;
    case 2: m_document->registerDocumentOpen(); break;
    case 3: m_document->registerDocumentOpen(false); break;
    case 4: m_document->registerDocumentPrint(); break;
    }
    QTRY_COMPARE(m_fixture->calls(call).size(), 1);
    const QVariantList args = m_fixture->arguments(call);
    QCOMPARE(queryItems(args.at(0)), (QList<QPair<QString, QString>>{{"version", "2"}, {"action", action}}));
    QCOMPARE(args.mid(1), rest);
    if (rest.size() == 2)
        QCOMPARE(args.at(1).metaType(), QMetaType::fromType<uint>());
}

void tst_Document::favourites()
{
    QVERIFY(openDocument());
    const QString add = QStringLiteral("Basket.addToFavourites");
    m_fixture->peer.silence(QStringLiteral("Basket"), QStringLiteral("addToFavourites"));
    QSignalSpy changed(m_document, &Document::favouritesChanged);

    m_document->addToFavourites({5});
    QCOMPARE(m_document->favourites(), QStringList({"2", "3", "3", "5"}));
    QTRY_COMPARE(m_fixture->calls(add).size(), 1);
    QCOMPARE(m_fixture->arguments(add), (QVariantList{m_document->url(), QStringList{"5"}}));
    QCOMPARE(changed.count(), 0); // not before the server agrees
    m_fixture->peer.answer(m_fixture->calls(add).first(), Remoting::ResponseMessage());
    QVERIFY(changed.wait(10000));

    m_document->removeFromFavourites({3});
    QCOMPARE(m_document->favourites(), QStringList({"2", "5"}));
    QVERIFY(changed.wait(10000));
    QCOMPARE(m_fixture->arguments(QStringLiteral("Basket.removeFromFavourites")),
             (QVariantList{m_document->url(), QStringList{"3"}}));

    m_document->replaceFavourites({7});
    QCOMPARE(m_document->favourites(), QStringList({"7"}));
    QVERIFY(changed.wait(10000));
    QCOMPARE(m_fixture->arguments(QStringLiteral("Basket.setFavourites")),
             (QVariantList{m_document->url(), QStringList{"7"}, true}));

    m_fixture->peer.reply(QStringLiteral("Basket"), QStringLiteral("getFavourites"), QStringList{"9", "11"});
    QSignalSpy refreshed(m_document, &Document::favouritesRefreshed);
    m_document->refreshFavourites();
    QVERIFY(refreshed.wait(10000));
    QCOMPARE(m_document->favourites(), QStringList({"9", "11"}));
    QCOMPARE(m_fixture->arguments(QStringLiteral("Basket.getFavourites")), QVariantList{m_document->url()});
}

QTEST_MAIN(tst_Document)
#include "tst_document.moc"
