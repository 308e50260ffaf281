#include "document/thumbnailmodel.h"

#include "documentprobe.h"
#include "peerfixture.h"
#include "testenvironment.h"
#include "slowpage.h"
#include "testpdf.h"

#include "document/rendercontrol.h"

#include <QtTest>

namespace {

bool hasColour(const QPixmap &pixmap, QRgb colour)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour)
                return true;
    return false;
}

bool allWhite(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

const QRgb Blue = qRgb(0, 0, 255);

} // namespace

class tst_ThumbnailModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolateSettings(); }
    void init();
    void cleanup();

    void withoutADocument();
    void placeholders();
    void renderReplacesThePlaceholder();
    void overlayOnlyOnItsPage();
    void allItemsProcessedOncePerPass();
    void rolesFetchAndWithdraw();
    void switchingDocuments();
    void pagesThatMayNotBeRead();
    void cacheKeepsToItsBound();
    void thumbnailLargerThanTheCacheStays();
    void slowPageGivesUpAndSaysSo();

private:
    QPixmap decoration(int row) const
    {
        return m_model->data(m_model->index(row), Qt::DecorationRole).value<QPixmap>();
    }

    PeerFixture *m_fixture = nullptr;
    QSharedPointer<DocumentProbe> m_document;
    ThumbnailModel *m_model = nullptr;
};

void tst_ThumbnailModel::init()
{
    m_fixture = new PeerFixture;
    m_document.reset(new DocumentProbe(m_fixture->connection, m_fixture->documentUrl()), &QObject::deleteLater);
    m_document->answer(&DocumentProbe::processDocumentInformation,
                       QVariantMap{{QStringLiteral("pagesCount"), 3u},
                                   {QStringLiteral("rights"), QVariantMap{{QStringLiteral("readLevel"), 100}}}});
    // A4 portrait, A4 landscape, and no size for page 3.
    m_document->answer(&DocumentProbe::processPagesSizes, QVariantList{QSizeF(595, 842), QSizeF(842, 595)});
    m_model = new ThumbnailModel;
    m_model->setDocument(m_document);
}

void tst_ThumbnailModel::cleanup()
{
    delete m_model;
    m_document.reset();
    delete m_fixture;
}

void tst_ThumbnailModel::withoutADocument()
{
    ThumbnailModel model;
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.defaultThumbnailSize(), QSize(-1, -1));
    for (int role : {int(Qt::DisplayRole), int(Qt::DecorationRole), ThumbnailModel::FetchRole})
        QVERIFY(!model.data(model.index(0), role).isValid());
}

void tst_ThumbnailModel::placeholders()
{
    QCOMPARE(m_model->rowCount(), 3);
    QCOMPARE(m_model->rowCount(m_model->index(0)), 0);
    QCOMPARE(m_model->data(m_model->index(1), Qt::DisplayRole).toString(), QStringLiteral("2"));
    QCOMPARE(m_model->defaultThumbnailSize(), QSize(80, 100));
    QCOMPARE(decoration(0).size(), QSize(79, 112));
    QCOMPARE(decoration(1).size(), QSize(112, 79));
    QCOMPARE(decoration(2).size(), QSize(80, 100));
    QVERIFY(allWhite(decoration(0)));

    // A size no page has is not turned into a giant pixmap.
    m_document->answer(&DocumentProbe::processPagesSizes, QVariantList{QSizeF(1e9, 1e9)});
    QCOMPARE(decoration(0).size(), QSize(80, 100));
}

void tst_ThumbnailModel::renderReplacesThePlaceholder()
{
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    QSignalSpy layout(m_model, &QAbstractItemModel::layoutChanged);

    // A page that arrives refreshes its row ...
    m_document->answer(&DocumentProbe::processPage, TestPdf::make(300, 400), {QUrl(), quint32(3)});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toModelIndex().row(), 2);
    // ... whose next paint shows a placeholder at the page's own size and
    // starts the render.
    QCOMPARE(decoration(2).size(), QSize(40, 53));
    QVERIFY(allWhite(decoration(2)));
    QTRY_COMPARE(changed.count(), 2);

    const QPixmap thumbnail = decoration(2);
    QVERIFY(qAbs(thumbnail.width() - 40) <= 1 && qAbs(thumbnail.height() - 53) <= 1);
    QVERIFY(hasColour(thumbnail, qRgb(0, 0, 0)));
    // The first thumbnail sets the size of pages without one.
    QCOMPARE(layout.count(), 1);
    QCOMPARE(m_model->defaultThumbnailSize(), thumbnail.size());

    // Later thumbnails leave it alone.
    m_document->answer(&DocumentProbe::processPage, TestPdf::make(), {QUrl(), quint32(1)});
    decoration(0);
    QTRY_COMPARE(changed.count(), 4);
    QCOMPARE(layout.count(), 1);
    QCOMPARE(m_model->defaultThumbnailSize(), thumbnail.size());

    // The overlay goes on the copy handed out, never into the cache.
    m_model->setOverlayPage(3);
    m_model->setOverlayRect(QRectF(0.25, 0.25, 0.5, 0.5));
    m_model->enableOverlay();
    QVERIFY(hasColour(decoration(2), Blue));
    m_model->disableOverlay();
    QCOMPARE(decoration(2).toImage(), thumbnail.toImage());
}

void tst_ThumbnailModel::overlayOnlyOnItsPage()
{
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    m_model->setOverlayRect(QRectF(0.25, 0.25, 0.5, 0.5));
    m_model->setOverlayPage(1);
    QVERIFY(!hasColour(decoration(0), Blue)); // not yet enabled
    m_model->enableOverlay();

    const QImage page = decoration(0).toImage().convertToFormat(QImage::Format_RGB32);
    // 79 x 112: the outline runs from (19.75, 28) to (58.25, 83).
    QCOMPARE(page.pixel(40, 28), Blue);
    QCOMPARE(page.pixel(40, 83), Blue);
    QCOMPARE(page.pixel(40, 50), qRgb(255, 255, 255));
    QCOMPARE(page.pixel(40, 10), qRgb(255, 255, 255));
    QVERIFY(!hasColour(decoration(1), Blue));

    // Moving the overlay refreshes the old and the new row.
    changed.clear();
    m_model->setOverlayPage(2);
    QCOMPARE(changed.count(), 2);
    QVERIFY(!hasColour(decoration(0), Blue));
    QVERIFY(hasColour(decoration(1), Blue));

    m_model->setOverlayRect(QRectF(0.5, 0.5, 0, 0.2)); // empty: nothing drawn
    QVERIFY(!hasColour(decoration(1), Blue));
}

void tst_ThumbnailModel::allItemsProcessedOncePerPass()
{
    QSignalSpy processed(m_model, &ThumbnailModel::allItemsProcessed);
    decoration(0);
    QCOMPARE(processed.count(), 0);
    decoration(2);
    decoration(2);
    QCOMPARE(processed.count(), 1);
    m_model->invalidateAll();
    decoration(2);
    QCOMPARE(processed.count(), 2);
    // A new size list starts a new pass as well.
    m_document->answer(&DocumentProbe::processPagesSizes, QVariantList{});
    decoration(2);
    QCOMPARE(processed.count(), 3);
}

void tst_ThumbnailModel::rolesFetchAndWithdraw()
{
    m_fixture->peer.silence(QStringLiteral("Document"), QStringLiteral("getPage"));
    QVERIFY(!m_model->data(m_model->index(1), ThumbnailModel::FetchRole).isValid());
    QTRY_COMPARE(m_fixture->calls(QStringLiteral("Document.getPage")).size(), 1);
    QCOMPARE(m_fixture->arguments(QStringLiteral("Document.getPage")).at(1).toUInt(), 2u);
    QPointer<Remoting::Request> request = m_document->findChild<Remoting::Request *>();
    QVERIFY(request);
    QVERIFY(!request->property("urgent").toBool());

    QVERIFY(!m_model->data(m_model->index(1), ThumbnailModel::WithdrawRole).isValid());
    QTRY_VERIFY(!request);
}

void tst_ThumbnailModel::switchingDocuments()
{
    m_document->answer(&DocumentProbe::processPage, TestPdf::make(300, 400), {QUrl(), quint32(3)});
    decoration(2);
    QTRY_COMPARE(m_model->defaultThumbnailSize().width(), 40);

    QSharedPointer<DocumentProbe> other(new DocumentProbe(m_fixture->connection, m_fixture->documentUrl()),
                                        &QObject::deleteLater);
    QSignalSpy reset(m_model, &QAbstractItemModel::modelReset);
    m_model->setDocument(other);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(m_model->rowCount(), 0);
    QCOMPARE(m_model->defaultThumbnailSize(), QSize(80, 100));

    // The old document no longer reaches the model; the new one does.
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    m_document->answer(&DocumentProbe::processPage, TestPdf::make(), {QUrl(), quint32(1)});
    other->answer(&DocumentProbe::processDocumentInformation, QVariantMap{{QStringLiteral("pagesCount"), 2u}});
    QCOMPARE(reset.count(), 2); // opened
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(decoration(0).size(), QSize(80, 100));
}


// A page beyond the read level shows a lock and is named "not readable",
// unlike a page still on its way (white); a page in the basket says so.
void tst_ThumbnailModel::pagesThatMayNotBeRead()
{
    m_document->answer(&DocumentProbe::processDocumentInformation,
                       QVariantMap{{QStringLiteral("pagesCount"), 3u},
                                   {QStringLiteral("rights"), QVariantMap{{QStringLiteral("readLevel"), 34}}},
                                   {QStringLiteral("favourites"), QStringList{QStringLiteral("2")}}});
    QVERIFY(m_document->isPageReadable(2));
    QVERIFY(!m_document->isPageReadable(3));
    const auto name = [this](int row) { return m_model->data(m_model->index(row), Qt::AccessibleTextRole).toString(); };
    QCOMPARE(name(0), QStringLiteral("Page 1"));
    QCOMPARE(name(1), QStringLiteral("Page 2, in the basket"));
    QCOMPARE(name(2), QStringLiteral("Page 3, not readable"));
    QVERIFY(allWhite(decoration(0)));
    const QPixmap locked = decoration(2);
    QCOMPARE(locked.size(), QSize(80, 100));
    QVERIFY(!allWhite(locked));
    QVERIFY(hasColour(locked, qRgb(225, 225, 225)));
    // The lock is drawn in dark grey.
    QVERIFY(hasColour(locked, qRgb(70, 70, 70)));
}

// Thumbnails are kept up to a number of bytes, the least recently shown
// going first; a row whose thumbnail went is drawn again when painted.
void tst_ThumbnailModel::cacheKeepsToItsBound()
{
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    QCOMPARE(m_model->cacheLimit(), ThumbnailModel::DefaultCacheLimit);
    for (quint32 page : {1u, 2u, 3u})
        m_document->answer(&DocumentProbe::processPage, TestPdf::make(), {QUrl(), page});
    changed.clear();
    decoration(0);
    QTRY_COMPARE(changed.count(), 1);
    QVERIFY(m_model->hasThumbnail(1));
    const qint64 one = m_model->cacheBytes();
    // 79 x 112 pixels of 24 or 32 bits.
    QVERIFY2(one >= 79 * 112 * 3 && one <= 79 * 112 * 4, qPrintable(QString::number(one)));

    // Room for one thumbnail and a half: the next one pushes the first out.
    m_model->setCacheLimit(one * 3 / 2);
    decoration(1);
    QTRY_COMPARE(changed.count(), 2);
    QVERIFY(m_model->hasThumbnail(2));
    QVERIFY(!m_model->hasThumbnail(1));
    QVERIFY(m_model->cacheBytes() <= m_model->cacheLimit());

    // Back in view, page 1 shows white while it is drawn again, then itself.
    QVERIFY(allWhite(decoration(0)));
    QTRY_COMPARE(changed.count(), 3);
    QCOMPARE(changed.last().first().toModelIndex().row(), 0);
    QVERIFY(m_model->hasThumbnail(1));
    QVERIFY(!allWhite(decoration(0)));
    QVERIFY(!m_model->hasThumbnail(2));

    // Shown last is kept longest: with room for two, page 1 read after page 2
    // outlives page 2 when page 3 comes.
    m_model->setCacheLimit(one * 5 / 2);
    decoration(1);
    QTRY_COMPARE(changed.count(), 4);
    decoration(0);
    decoration(2);
    QTRY_COMPARE(changed.count(), 5);
    QVERIFY(m_model->hasThumbnail(1));
    QVERIFY(!m_model->hasThumbnail(2));
    QVERIFY(m_model->hasThumbnail(3));

    // A lower limit drops thumbnails at once.
    m_model->setCacheLimit(one);
    QVERIFY(m_model->cacheBytes() <= one);
    QVERIFY(!m_model->hasThumbnail(1) || !m_model->hasThumbnail(3));
}

// A thumbnail that alone exceeds the limit is kept until the next one, not
// dropped and rendered again with every paint.
void tst_ThumbnailModel::thumbnailLargerThanTheCacheStays()
{
    m_model->setCacheLimit(1);
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    m_document->answer(&DocumentProbe::processPage, TestPdf::make(), {QUrl(), quint32(1)});
    decoration(0);
    QTRY_COMPARE(changed.count(), 2);
    QVERIFY(m_model->hasThumbnail(1));
    // Painted again and again, it comes from the cache each time.
    QVERIFY(!allWhite(decoration(0)));
    QVERIFY(!allWhite(decoration(0)));
    QVERIFY(m_model->cacheBytes() <= 1);
}

QTEST_MAIN(tst_ThumbnailModel)
#include "tst_thumbnailmodel.moc"

// A page that will not draw within the thumbnail's budget is drawn as a
// sheet that says so, and its render stops rather than holding a thread.
void tst_ThumbnailModel::slowPageGivesUpAndSaysSo()
{
    m_model->setRenderBudget(200);
    QSignalSpy changed(m_model, &QAbstractItemModel::dataChanged);
    m_document->answer(&DocumentProbe::processPage, SlowPage::nestedForms(1, 1, 8, 10), {QUrl(), quint32(1)});
    decoration(0);
    QTRY_VERIFY_WITH_TIMEOUT(m_model->gaveUp(1), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!RenderControl::anyRunning(), 5000);
    const QPixmap sheet = decoration(0);
    QVERIFY(!allWhite(sheet));
    QVERIFY(m_model->data(m_model->index(0), Qt::ToolTipRole).toString().contains(QStringLiteral("too long")));
    // Not tried again while the document stays.
    QVERIFY(!RenderControl::anyRunning());
}
