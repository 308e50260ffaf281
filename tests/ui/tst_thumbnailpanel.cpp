// The thumbnails tab against the development document server: background
// page requests only for the rows on screen once scrolling rests, withdrawn
// when they scroll away; the outline of the visible part; navigation by click.

#include "document/thumbnailmodel.h"
#include "remoting/request.h"
#include "ui/pagepipeline.h"
#include "viewerfixture.h"

#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

#include <optional>

// Notes every background page request a document creates and every one
// that is withdrawn.
class RequestRecorder : public QObject
{
    Q_OBJECT
public:
    QList<int> fetched;
    QList<int> withdrawn;

    void watch(QObject *document)
    {
        document->installEventFilter(this);
    }

    // Looks at the requests created since the last call; they are complete
    // once the call that created them has returned.
    void collect()
    {
        const QList<QPointer<QObject>> fresh = std::exchange(m_fresh, {});
        for (const QPointer<QObject> &child : fresh) {
            auto *request = qobject_cast<Remoting::Request *>(child.data());
            if (!request || request->method() != QLatin1String("getPage") || request->property("urgent").toBool())
                continue;
            const int page = request->parameters().value(1).toInt();
            fetched << page;
            connect(request, qOverload<>(&Remoting::Request::cancelled), this,
                    [this, page] { withdrawn << page; });
        }
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            // Still being constructed, so no more than a QObject yet: looked
            // at once the sender is done.
            m_fresh << static_cast<QChildEvent *>(event)->child();
            QMetaObject::invokeMethod(this, &RequestRecorder::collect, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QList<QPointer<QObject>> m_fresh;
};

class tst_ThumbnailPanel : public QObject
{
    Q_OBJECT

    DocServerProcess m_server;
    ViewerHarness m_viewer;
    RequestRecorder m_recorder;

    QListView *list() const { return m_viewer.child<QListView>("listViewThumbnails"); }
    QObject *panel() const { return m_viewer.child<QObject>("thumbnailPanel"); }

    QSet<int> visiblePages() const
    {
        QSet<int> pages;
        const QRect viewport = list()->viewport()->rect();
        for (int row = 0; row < list()->model()->rowCount(); ++row) {
            if (list()->visualRect(list()->model()->index(row, 0)).intersects(viewport))
                pages << row + 1;
        }
        return pages;
    }

    // Opens the book and records its page requests from the start.
    bool open()
    {
        m_recorder.fetched.clear();
        m_recorder.withdrawn.clear();
        // Opened once the rows have their final layout: the thumbnails have
        // started, after the first page, and the page sizes, asked for after
        // it, are in.
        const bool opened =
            m_viewer.open(m_server, QStringLiteral("reader"), QStringLiteral("/book.pdf"),
                          [this] { m_recorder.watch(m_viewer.widget->document().data()); })
            && QTest::qWaitFor(
                [this] {
                    const QSharedPointer<Document> document = m_viewer.widget->document();
                    return !qobject_cast<ThumbnailModel *>(list()->model())->rendersHeld()
                        && document->pageSize(quint32(document->pagesCount())).width() > 0;
                },
                5000);
        m_recorder.collect();
        return opened;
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
        QVERIFY(m_viewer.create(true, 1));
    }

    void cleanup() { m_viewer.destroy(); }

    void fetchesOnlyVisibleRowsAfterScrolling()
    {
        QVERIFY(open());
        const int pages = int(m_viewer.widget->document()->pagesCount());
        QTRY_VERIFY_WITH_TIMEOUT(!m_recorder.fetched.isEmpty(), 10000);
        QSet<int> visible = visiblePages();
        QVERIFY(visible.size() < pages);
        for (const int page : std::as_const(m_recorder.fetched))
            QVERIFY2(visible.contains(page), qPrintable(QString::number(page)));

        // Scrolled to the end: the last rows are asked for once scrolling
        // has rested, nothing in between.
        const int before = int(m_recorder.fetched.size());
        list()->verticalScrollBar()->setValue(list()->verticalScrollBar()->maximum());
        QCOMPARE(m_recorder.fetched.size(), before); // not while scrolling
        QTRY_VERIFY_WITH_TIMEOUT(m_recorder.fetched.contains(pages), 10000);
        visible = visiblePages();
        for (const int page : m_recorder.fetched.mid(before))
            QVERIFY2(visible.contains(page), qPrintable(QString::number(page)));
        QTRY_VERIFY_WITH_TIMEOUT(m_viewer.widget->document()->hasPage(quint32(pages)), 10000);
        QVERIFY(!m_viewer.widget->document()->hasPage(quint32(pages / 2)));
    }

    void withdrawsRowsScrolledAway()
    {
        QVERIFY(open());
        QTRY_VERIFY_WITH_TIMEOUT(!m_recorder.fetched.isEmpty(), 10000);
        const QSharedPointer<Document> document = m_viewer.widget->document();
        const auto held = [&] {
            return std::all_of(m_recorder.fetched.cbegin(), m_recorder.fetched.cend(),
                               [&](int page) { return document->hasPage(quint32(page)); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(held(), 10000);
        const int pages = int(document->pagesCount());
        // Down and up again before any answer can arrive.
        list()->verticalScrollBar()->setValue(list()->verticalScrollBar()->maximum());
        QMetaObject::invokeMethod(panel(), "queryVisibleThumbnails");
        m_recorder.collect();
        QVERIFY(m_recorder.fetched.contains(pages));
        QSet<int> away = visiblePages();
        list()->verticalScrollBar()->setValue(0);
        QMetaObject::invokeMethod(panel(), "queryVisibleThumbnails");
        away.subtract(visiblePages());
        QVERIFY(!away.isEmpty());
        QCOMPARE(QSet<int>(m_recorder.withdrawn.cbegin(), m_recorder.withdrawn.cend()), away);
    }

    void outlinesTheVisiblePart()
    {
        QVERIFY(open());
        m_viewer.scaler()->setValue(3.0, false);
        QGraphicsView *view = m_viewer.view();
        QTRY_VERIFY(view->verticalScrollBar()->maximum() > 0);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        const QRectF part = m_viewer.scene()->visiblePart(view);
        QVERIFY(part.height() < 1);
        QVERIFY(part.y() > 0);
        // The outline is drawn in blue on page 1's thumbnail.
        const QModelIndex first = list()->model()->index(0, 0);
        const QImage thumbnail = first.data(Qt::DecorationRole).value<QPixmap>().toImage();
        QVERIFY(!thumbnail.isNull());
        const int top = int(part.y() * thumbnail.height());
        bool blue = false;
        for (int y = std::max(0, top - 1); y <= std::min(thumbnail.height() - 1, top + 1); ++y) {
            for (int x = 0; x < thumbnail.width() && !blue; ++x)
                blue = thumbnail.pixelColor(x, y) == QColor(Qt::blue);
        }
        QVERIFY(blue);
    }

    // A document just opened shows its page before any thumbnail: none is
    // fetched or rendered while page 1 is drawn, page 1's own thumbnail is
    // scaled from the view's picture instead of decoded again, and the
    // others follow once the page is on screen.
    void thumbnailsWaitForTheFirstPage()
    {
        auto *model = qobject_cast<ThumbnailModel *>(list()->model());
        QVERIFY(model);
        PagePipeline *pipeline = m_viewer.widget->pagePipeline();
        bool heldWhileRendering = false;
        int fetchedBeforeRender = -1;
        QMetaObject::Connection started = connect(pipeline, &PagePipeline::renderStarted, this, [&](int page) {
            if (page == 1 && fetchedBeforeRender < 0) {
                m_recorder.collect();
                heldWhileRendering = model->rendersHeld();
                fetchedBeforeRender = int(m_recorder.fetched.size());
            }
        });
        // Page 1's thumbnail comes with the release, before any render of a
        // thumbnail could have finished.
        std::optional<bool> fromTheView;
        QMetaObject::Connection released = connect(model, &QAbstractItemModel::dataChanged, this, [&] {
            if (!model->rendersHeld() && !fromTheView)
                fromTheView = model->hasThumbnail(1);
        });
        QVERIFY(open());
        disconnect(started);
        QVERIFY(heldWhileRendering);
        QCOMPARE(fetchedBeforeRender, 0);
        disconnect(released);
        QVERIFY(fromTheView.value_or(false));
        const QImage thumbnail = list()->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().toImage();
        const QSizeF points = m_viewer.widget->document()->pageSize(1);
        QCOMPARE(thumbnail.size(), QSize(qRound(points.width() * ThumbnailModel::Resolution / 72),
                                         qRound(points.height() * ThumbnailModel::Resolution / 72)));
        QTRY_VERIFY_WITH_TIMEOUT(model->hasThumbnail(2), 10000);
    }

    void clickNavigates()
    {
        QVERIFY(open());
        const QModelIndex third = list()->model()->index(2, 0);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(third).center());
        QCOMPARE(m_viewer.navigator()->current(), 3);
        QVERIFY(m_viewer.events.messages().contains(QStringLiteral("Navigating through thumbnails to 3 page")));
        // Paging with the list focused moves its current item without
        // selecting it.
        list()->setFocus();
        m_viewer.action("actionMoveNext")->trigger();
        QCOMPARE(list()->currentIndex().row(), 3);
        QVERIFY(!list()->selectionModel()->isSelected(list()->currentIndex()));
    }

    // A list view reports a move of its current item to assistive technology
    // as a focus change: while the page has the focus, paging leaves the
    // list's current item alone and only scrolls; the list takes the page
    // shown as its current item when it gets the focus.
    void pagingKeepsTheScreenReaderOnThePage()
    {
        QVERIFY(open());
        QWidget *page = m_viewer.view();
        page->setFocus();
        const QModelIndex before = list()->currentIndex();
        m_viewer.navigator()->setCurrent(30);
        QCOMPARE(list()->currentIndex(), before);
        QVERIFY(list()->visualRect(list()->model()->index(29, 0)).intersects(list()->viewport()->rect()));
        QVERIFY(page->hasFocus());
        list()->setFocus();
        QCOMPARE(list()->currentIndex().row(), 29);
        QVERIFY(!list()->selectionModel()->isSelected(list()->currentIndex()));
    }

    void contextMenuFollowsTheSelection()
    {
        QVERIFY(open());
        QAction *add = m_viewer.action("actionAddThumbnailsToFavourites");
        QStringList shown;
        const auto closeMenu = [&shown] {
            QTimer::singleShot(0, [&shown] {
                if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                    for (QAction *action : menu->actions())
                        shown << action->objectName();
                    menu->close();
                }
            });
        };
        list()->clearSelection();
        closeMenu();
        QMetaObject::invokeMethod(panel(), "showThumbnailsContextMenu", Q_ARG(QPoint, QPoint(5, 5)));
        QVERIFY(!add->isEnabled());
        QCOMPARE(shown, QStringList({QStringLiteral("actionAddThumbnailsToFavourites"),
                                     QStringLiteral("actionPrintThumbnails")}));
        list()->selectionModel()->select(list()->model()->index(1, 0), QItemSelectionModel::Select);
        closeMenu();
        QMetaObject::invokeMethod(panel(), "showThumbnailsContextMenu", Q_ARG(QPoint, QPoint(5, 5)));
        QVERIFY(add->isEnabled());
    }
};

QTEST_MAIN(tst_ThumbnailPanel)
#include "tst_thumbnailpanel.moc"
