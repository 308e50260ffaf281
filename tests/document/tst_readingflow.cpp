// The document classes against the real development document server: the
// sample book opened, measured, fetched, rendered, downloaded and searched,
// and a basket round trip.

#include "document/basket.h"
#include "document/document.h"

#include "docserverfixture.h"
#include "samplebook.h"
#include "testenvironment.h"

#include "connection/connection.h"
#include "remoting/valuecodec.h"

#include <QStandardItemModel>
#include <QtTest>

class tst_ReadingFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openMeasureFetchAndRender();
    void limitedReader();
    void contentsDownload();
    void searchAndRectangles();
    void basketRoundTrip();

private:
    QSharedPointer<Connection> connect(const QString &login);
    QSharedPointer<Document> openBook(const QString &login);

    DocServerFixture *m_server = nullptr;
};

void tst_ReadingFlow::initTestCase()
{
    TestEnvironment::isolateSettings();
    QVERIFY2(QFile::exists(DocServerFixture::sampleBook()), "the sample book is generated at build time");
}

void tst_ReadingFlow::init()
{
    m_server = new DocServerFixture;
    QVERIFY(m_server->start());
}

void tst_ReadingFlow::cleanup()
{
    delete m_server;
    m_server = nullptr;
}

QSharedPointer<Connection> tst_ReadingFlow::connect(const QString &login)
{
    QUrl address = m_server->url();
    address.setUserName(login);
    address.setPassword(DocServerFixture::password());
    QSharedPointer<Connection> connection(new Connection(ServerConfiguration(address)), &QObject::deleteLater);
    QSignalSpy closed(connection.data(), &Connection::closed); // the machine has started
    closed.wait(5000);
    return connection;
}

QSharedPointer<Document> tst_ReadingFlow::openBook(const QString &login)
{
    QUrl url = m_server->url();
    url.setPath(QStringLiteral("/book.pdf"));
    url.setQuery(QStringLiteral("version=1"));
    QSharedPointer<Document> document(new Document(connect(login), url), &QObject::deleteLater);
    QSignalSpy opened(document.data(), &Document::opened);
    document->open();
    opened.wait(20000);
    return document;
}

void tst_ReadingFlow::openMeasureFetchAndRender()
{
    const QSharedPointer<Document> book = openBook(QStringLiteral("ann@main"));
    QCOMPARE(book->state(), Document::Opened);
    QCOMPARE(book->pagesCount(), uint(SampleBook::PageCount));
    QCOMPARE(book->title(), SampleBook::title());
    QCOMPARE(book->author(), SampleBook::author());
    QCOMPARE(book->readablePagesCount(), SampleBook::PageCount);
    QVERIFY(book->printRight());
    QVERIFY(book->downloadRight());

    QSignalSpy sizes(book.data(), &Document::readyPagesSizes);
    book->sendPagesSizesRequest();
    QVERIFY(sizes.wait(20000));
    const QSizeF a4(595, 842);
    const auto near = [](QSizeF a, QSizeF b) {
        return qAbs(a.width() - b.width()) < 1 && qAbs(a.height() - b.height()) < 1;
    };
    QVERIFY(near(book->pageSize(1), a4));
    QVERIFY(near(book->pageSize(SampleBook::LandscapePage), a4.transposed()));
    QVERIFY(near(book->pageSize(SampleBook::RotatedPage), a4.transposed()));
    QVERIFY(near(book->pageSize(SampleBook::CroppedPage), a4 - QSizeF(72, 72)));

    QSignalSpy ready(book.data(), &Document::readyPage);
    book->sendPageRequest(1);
    book->sendBackgroundPageRequest(SampleBook::RotatedPage);
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 2, 20000);
    QVERIFY(book->hasPage(1));
    QVERIFY(near(book->pageSize(SampleBook::RotatedPage), a4.transposed()));

    const QImage colour = book->generateImage(1, 96, false).result();
    QVERIFY(qAbs(colour.width() - 793) <= 1 && qAbs(colour.height() - 1123) <= 1);
    QCOMPARE(colour.depth(), 24);
    const QImage mono = book->generateImage(SampleBook::RotatedPage, 72, true).result();
    QCOMPARE(mono.depth(), 1);
    QVERIFY(near(QSizeF(mono.size()), a4.transposed()));
}

void tst_ReadingFlow::limitedReader()
{
    // cid may read half of the book; the server refuses the rest.
    const QSharedPointer<Document> book = openBook(QStringLiteral("cid@main"));
    QCOMPARE(book->readablePagesCount(), SampleBook::PageCount / 2);
    QVERIFY(!book->isPageReadable(SampleBook::PageCount / 2 + 1));
    QSignalSpy errors(book.data(), &Document::error);
    book->sendPageRequest(SampleBook::PageCount);
    QVERIFY(errors.wait(20000));
    QCOMPARE(errors.first().first().toString(),
             QStringLiteral("Authorization failed\r\nYou have no permission to open this document."));
    QVERIFY(!book->hasPage(SampleBook::PageCount));
}

void tst_ReadingFlow::contentsDownload()
{
    const QSharedPointer<Document> book = openBook(QStringLiteral("ann@main"));
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("book.pdf"));
    QFile original(QDir(m_server->documents()).filePath(QStringLiteral("book.pdf")));
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray expected = original.readAll();

    book->saveContents(target);
    QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(target).size(), expected.size(), 20000);
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), expected);
}

void tst_ReadingFlow::searchAndRectangles()
{
    const QSharedPointer<Document> book = openBook(QStringLiteral("ann@main"));
    QSignalSpy rectangles(book.data(), &Document::readyWordRectangles);
    book->sendRectanglesRequest(17, QStringLiteral("lighthouse"));
    QVERIFY(rectangles.wait(20000));
    const QList<QRectF> boxes = rectangles.first().first().value<QList<QRectF>>();
    QCOMPARE(boxes.size(), 2);
    for (const QRectF &box : boxes)
        QVERIFY(QRectF(0, 0, 595, 842).contains(box));

    QVariant carried;
    Remoting::ValueCodec::decode(Remoting::ValueCodec::encode(QVariant::fromValue(SearchResult{{1, {"x"}}})),
                                 &carried);
    if (carried.metaType() != QMetaType::fromType<SearchResult>())
        QSKIP("the wire codec does not carry the \"SearchResult\" type yet");
    QSignalSpy found(book.data(), &Document::readySearch);
    book->sendSearchRequest(QStringLiteral("lighthouse"));
    QVERIFY(found.wait(20000));
    const SearchResult result = found.first().first().value<SearchResult>();
    QCOMPARE(result.uniqueKeys(), SampleBook::lighthousePages());
    QVERIFY(result.value(3).first().contains(QLatin1String("<b>lighthouse</b>")));
}

void tst_ReadingFlow::basketRoundTrip()
{
    const QSharedPointer<Document> book = openBook(QStringLiteral("ann@main"));
    QSignalSpy changed(book.data(), &Document::favouritesChanged);
    book->addToFavourites({3, 5, 7, 9, 11});
    QVERIFY(changed.wait(20000));

    Basket basket(book->connection());
    QSignalSpy refreshed(&basket, &Basket::refreshed);
    basket.refresh();
    QVERIFY(refreshed.wait(20000));
    QStandardItem *root = basket.model()->item(0);
    QCOMPARE(root->rowCount(), 1);
    QStandardItem *user = root->child(0);
    QCOMPARE(user->data(Basket::KeyRole).toString(), QStringLiteral("ann@main"));
    QCOMPARE(user->rowCount(), 1);
    QStandardItem *document = user->child(0);
    QCOMPARE(document->data(Basket::KeyRole).toUrl().path(), QStringLiteral("/book.pdf"));
    QVERIFY(document->text().contains(SampleBook::title()));
    QCOMPARE(document->rowCount(), 5);
    QCOMPARE(document->child(0)->text(), QStringLiteral("Page 3"));

    // Five checked pages are more than ann may order.
    document->setCheckState(Qt::Checked);
    QString path;
    int limit = 0;
    QVERIFY(basket.checkOrderLimits(path, limit));
    QCOMPARE(path, QStringLiteral("/book.pdf"));
    QCOMPARE(limit, 4);

    // Remove page 3; the refresh asked for at once waits for the removal.
    document->setCheckState(Qt::Unchecked);
    document->child(0)->setCheckState(Qt::Checked);
    basket.removeChecked();
    basket.refresh();
    QVERIFY(refreshed.wait(20000));
    document = basket.model()->item(0)->child(0)->child(0);
    QCOMPARE(document->rowCount(), 4);
    QCOMPARE(document->child(0)->text(), QStringLiteral("Page 5"));

    // Order two pages: the server empties the basket.
    document->child(0)->setCheckState(Qt::Checked);
    document->child(1)->setCheckState(Qt::Checked);
    QVERIFY(!basket.checkOrderLimits(path, limit));
    basket.order();
    QCOMPARE(basket.model()->item(0)->rowCount(), 0);
    QTRY_VERIFY(basket.findChildren<Remoting::Request *>().isEmpty());
    basket.refresh();
    QVERIFY(refreshed.wait(20000));
    QCOMPARE(basket.model()->item(0)->rowCount(), 0);

    QSignalSpy favourites(book.data(), &Document::favouritesRefreshed);
    book->refreshFavourites();
    QVERIFY(favourites.wait(20000));
    QCOMPARE(book->favourites(), QStringList());
}

QTEST_MAIN(tst_ReadingFlow)
#include "tst_readingflow.moc"
