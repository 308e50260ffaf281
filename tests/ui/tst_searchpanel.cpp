// The search tab against the development document server: hits listed under
// their pages as formatted fragments, navigation from a fragment, yellow
// rectangles on the page scaled with it, the chosen hit scrolled into view,
// F3 from hit to hit, the hit count, "Nothing found", and a new search.

#include "viewerfixture.h"
#include "document/searchresult.h"
#include "ui/pagereadout.h"
#include "ui/searchpanel.h"

#include <QGraphicsItemGroup>
#include <QGraphicsRectItem>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

class tst_SearchPanel : public QObject
{
    Q_OBJECT

    DocServerProcess m_server;
    ViewerHarness m_viewer;

    QTreeView *results() const { return m_viewer.child<QTreeView>("treeViewSearchResult"); }
    QAbstractItemModel *model() const { return results()->model(); }
    QList<QGraphicsItem *> highlights() const { return m_viewer.scene()->highlightGroup()->childItems(); }

    void searchFor(const QString &word)
    {
        m_viewer.child<QLineEdit>("lineEditSearch")->setText(word);
        QTest::mouseClick(m_viewer.child<QPushButton>("pushButtonSearch"), Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestEnvironment::isolateSettings();
        QVERIFY(m_server.start());
    }

    void cleanupTestCase() { m_server.stop(); }

    void init()
    {
        QVERIFY(m_viewer.create(true, 0));
        QVERIFY(m_viewer.open(m_server, QStringLiteral("reader")));
    }

    void cleanup() { m_viewer.destroy(); }

    void listsHitsAndHighlightsThePage()
    {
        searchFor(QStringLiteral("lighthouse"));
        QVERIFY(m_viewer.events.messages().contains(QStringLiteral("Searching text 'lighthouse'")));
        QTRY_COMPARE_WITH_TIMEOUT(model()->rowCount(), 1, 10000);
        const QModelIndex top = model()->index(0, 0);
        QCOMPARE(top.data().toString(), QStringLiteral("Search result"));
        QStringList pages;
        for (int row = 0; row < model()->rowCount(top); ++row)
            pages << model()->index(row, 0, top).data().toString();
        QCOMPARE(pages, QStringList({QStringLiteral("3"), QStringLiteral("17"), QStringLiteral("29")}));
        const QModelIndex page17 = model()->index(1, 0, top);
        QCOMPARE(page17.data(Qt::UserRole + 1).toInt(), 17);
        QVERIFY(model()->rowCount(page17) >= 1);
        const QModelIndex fragment = model()->index(0, 0, page17);
        QVERIFY(fragment.data().toString().startsWith(QStringLiteral("<span>")));
        QVERIFY(fragment.data().toString().contains(QStringLiteral("lighthouse"), Qt::CaseInsensitive));
        QVERIFY(results()->isExpanded(page17));
        // Page 1 holds no hit.
        QVERIFY(highlights().isEmpty());

        // A fragment navigates like its page; the new page gets its
        // rectangles, drawn in half-transparent yellow inside the page.
        QTest::mouseClick(results()->viewport(), Qt::LeftButton, {}, results()->visualRect(fragment).center());
        QCOMPARE(m_viewer.navigator()->current(), 17);
        QVERIFY(m_viewer.events.messages().contains(QStringLiteral("Navigating through search result to 17 page")));
        QVERIFY(m_viewer.waitForPage(17));
        QTRY_COMPARE_WITH_TIMEOUT(highlights().size(), 2, 10000);
        const auto *mark = qgraphicsitem_cast<QGraphicsRectItem *>(highlights().first());
        QVERIFY(mark);
        QCOMPARE(mark->brush().color(), QColor(255, 255, 0, 127));
        QCOMPARE(mark->pen().style(), Qt::NoPen);
        const QRectF page = m_viewer.scene()->pageItem()->sceneBoundingRect();
        QVERIFY(page.contains(mark->sceneBoundingRect()));

        // Zooming scales the marks with the page.
        const QRectF before = mark->sceneBoundingRect();
        m_viewer.action("actionZoomIn")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(m_viewer.scene()->highlightGroup()->transform().m11(), m_viewer.scaler()->value(),
                                  10000);
        QVERIFY(qAbs(mark->sceneBoundingRect().width() - before.width() * 1.125) < 0.5);
    }

    // Chosen at 200 %, a hit low on its page is scrolled into view.
    void chosenHitIsScrolledIntoView()
    {
        m_viewer.scaler()->setValue(2.0);
        searchFor(QStringLiteral("lighthouse"));
        QTRY_COMPARE_WITH_TIMEOUT(model()->rowCount(), 1, 10000);
        const QModelIndex top = model()->index(0, 0);
        const QModelIndex page17 = model()->index(1, 0, top);
        QVERIFY(model()->rowCount(page17) >= 2);
        // The second fragment stands for the second hit of the page.
        results()->setCurrentIndex(model()->index(1, 0, page17));
        QVERIFY(m_viewer.waitForPage(17));
        QTRY_COMPARE_WITH_TIMEOUT(highlights().size(), 2, 10000);
        QGraphicsView *view = m_viewer.view();
        const auto inView = [&](int hit) {
            const QRect mark = view->mapFromScene(highlights().at(hit)->sceneBoundingRect()).boundingRect();
            return view->viewport()->rect().contains(mark);
        };
        // Below the first screen of the page: only scrolling shows it.
        QVERIFY(highlights().at(1)->sceneBoundingRect().bottom()
                > m_viewer.scene()->pageItem()->sceneBoundingRect().top() + view->viewport()->height());
        QTRY_VERIFY_WITH_TIMEOUT(inView(1), 10000);
        // The panel counts the hits.
        int hits = 0;
        for (int row = 0; row < model()->rowCount(top); ++row)
            hits += model()->rowCount(model()->index(row, 0, top));
        QCOMPARE(m_viewer.child<QLabel>("labelSearchHits")->text(), QStringLiteral("Hits: %1, pages: 3").arg(hits));
        // A screen reader hears the fragment's words, not its markup.
        const QString heard = model()->index(0, 0, page17).data(Qt::AccessibleTextRole).toString();
        QVERIFY(heard.startsWith(QStringLiteral("Page 17: ")));
        QVERIFY(heard.contains(QStringLiteral("lighthouse"), Qt::CaseInsensitive));
        QVERIFY(!heard.contains(QLatin1Char('<')));
    }

    // F3 goes from hit to hit across the pages found, round at the end;
    // Shift+F3 goes back.
    void nextAndPreviousHit()
    {
        searchFor(QStringLiteral("lighthouse"));
        QTRY_COMPARE_WITH_TIMEOUT(model()->rowCount(), 1, 10000);
        QAction *next = m_viewer.action("actionNextHit");
        QAction *previous = m_viewer.action("actionPreviousHit");
        QCOMPARE(next->shortcut(), QKeySequence(Qt::Key_F3));
        QCOMPARE(previous->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F3));
        next->trigger();
        QCOMPARE(m_viewer.navigator()->current(), 3);
        QVERIFY(m_viewer.waitForPage(3));
        QTRY_VERIFY_WITH_TIMEOUT(!highlights().isEmpty(), 10000);
        const int onPage3 = int(highlights().size());
        for (int i = 1; i < onPage3; ++i)
            next->trigger();
        QCOMPARE(m_viewer.navigator()->current(), 3);
        next->trigger();
        QCOMPARE(m_viewer.navigator()->current(), 17);
        QVERIFY(m_viewer.waitForPage(17));
        QTRY_COMPARE_WITH_TIMEOUT(highlights().size(), 2, 10000);
        next->trigger(); // the second hit on the same page
        QCOMPARE(m_viewer.navigator()->current(), 17);
        next->trigger();
        QCOMPARE(m_viewer.navigator()->current(), 29);
        QVERIFY(m_viewer.waitForPage(29));
        QTRY_VERIFY_WITH_TIMEOUT(!highlights().isEmpty(), 10000);
        for (int i = 1; i < highlights().size(); ++i)
            next->trigger();
        next->trigger();
        QCOMPARE(m_viewer.navigator()->current(), 3);
        QVERIFY(m_viewer.waitForPage(3));
        QTRY_VERIFY_WITH_TIMEOUT(!highlights().isEmpty(), 10000);
        previous->trigger();
        QCOMPARE(m_viewer.navigator()->current(), 29);

        // Return in the search field with the same word goes on, too.
        QVERIFY(m_viewer.waitForPage(29));
        QTRY_VERIFY_WITH_TIMEOUT(!highlights().isEmpty(), 10000);
        for (int i = 1; i < highlights().size(); ++i)
            next->trigger();
        QTest::keyClick(m_viewer.child<QLineEdit>("lineEditSearch"), Qt::Key_Return);
        QCOMPARE(m_viewer.navigator()->current(), 3);
    }

    void nothingFound()
    {
        searchFor(QStringLiteral("zeppelin"));
        QTRY_COMPARE_WITH_TIMEOUT(model()->rowCount(), 1, 10000);
        QCOMPARE(model()->index(0, 0).data().toString(), QStringLiteral("Nothing found"));
        QCOMPARE(model()->rowCount(model()->index(0, 0)), 0);
        // The top row leads nowhere.
        results()->setCurrentIndex(model()->index(0, 0));
        QCOMPARE(m_viewer.navigator()->current(), 1);
    }

    // A result cut in the decoder says so below its pages, in a row that
    // leads nowhere.
    void cutResultSaysSo()
    {
        SearchResult result{{3, {QStringLiteral("a <b>hit</b>")}}, {17, {QStringLiteral("another")}}};
        result.setCut(true);
        m_viewer.child<SearchPanel>("searchPanel")->displaySearchResult(result);
        const QModelIndex top = model()->index(0, 0);
        QCOMPARE(model()->rowCount(top), 3);
        const QModelIndex more = model()->index(2, 0, top);
        QCOMPARE(more.data().toString(), QStringLiteral("More hits than shown; refine the search"));
        results()->setCurrentIndex(more);
        QCOMPARE(m_viewer.navigator()->current(), 1);
    }

    void newSearchClearsEverything()
    {
        m_viewer.navigator()->setCurrent(3);
        QVERIFY(m_viewer.waitForPage(3));
        searchFor(QStringLiteral("lighthouse"));
        QTRY_VERIFY_WITH_TIMEOUT(model()->rowCount() == 1 && !highlights().isEmpty(), 10000);
        m_viewer.action("actionNewSearch")->trigger();
        QVERIFY(m_viewer.child<QLineEdit>("lineEditSearch")->text().isEmpty());
        QCOMPARE(model()->rowCount(), 0);
        QVERIFY(highlights().isEmpty());
    }
};

QTEST_MAIN(tst_SearchPanel)
#include "tst_searchpanel.moc"
