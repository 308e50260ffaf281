#include "ui/thumbnailpanel.h"

#include "document/document.h"
#include "document/thumbnailmodel.h"
#include "ui/navigator.h"
#include "ui/pagescene.h"
#include "ui_documentwidget.h"

#include <QEvent>
#include <QMenu>
#include <QScrollBar>
#include <QKeyEvent>
#include <QTimer>

#include <utility>

using Diagnostics::EventLog;

ThumbnailPanel::ThumbnailPanel(Ui::DocumentWidgetClass *ui, Navigator *navigator, QObject *parent)
    : QObject(parent)
    , ui(ui)
    , m_navigator(navigator)
    , m_model(new ThumbnailModel(this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("thumbnailPanel"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &ThumbnailPanel::queryVisibleThumbnails);

    QListView *list = ui->listViewThumbnails;
    list->setModel(m_model);
    list->installEventFilter(this);
    // Pages are asked for only once the reader stops scrolling.
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, m_timer, qOverload<>(&QTimer::start));
    connect(list, &QAbstractItemView::clicked, this, &ThumbnailPanel::navigateThroughThumbnail);
    connect(list, &QWidget::customContextMenuRequested, this, &ThumbnailPanel::showThumbnailsContextMenu);
    connect(navigator, qOverload<int>(&Navigator::changed), m_model, &ThumbnailModel::setOverlayPage);
    for (QScrollBar *bar : {ui->graphicsView->horizontalScrollBar(), ui->graphicsView->verticalScrollBar()}) {
        connect(bar, &QScrollBar::valueChanged, this, &ThumbnailPanel::updateThumbnailRectangle);
        connect(bar, &QScrollBar::rangeChanged, this, &ThumbnailPanel::updateThumbnailRectangle);
    }
}

void ThumbnailPanel::setDocument(const QSharedPointer<Document> &document)
{
    m_document = document.data();
    m_visible.clear();
    m_held = false;
    m_model->holdRenders(false);
    m_model->setDocument(document);
    if (document) {
        connect(document.data(), &Document::readyPagesSizes, this, &ThumbnailPanel::queryVisibleThumbnails,
                Qt::QueuedConnection);
    }
}

void ThumbnailPanel::setCurrentPage(int page)
{
    m_shownPage = page;
    QListView *list = ui->listViewThumbnails;
    // A list view reports every move of its current item to assistive
    // technology as a focus change, focused or not: a screen reader would
    // leave the page for the thumbnail. While the page has the focus the
    // list only scrolls; it takes the page as its current item once it gets
    // the focus itself.
    // A hidden list is not scrolled: scrolling lays it out, which asks
    // every row for its picture and renders it. It scrolls when shown.
    if (list->hasFocus())
        makeShownPageCurrent();
    else if (list->isVisible())
        list->scrollTo(m_model->index(page - 1));
}

void ThumbnailPanel::makeShownPageCurrent()
{
    const QModelIndex shown = m_model->index(m_shownPage - 1);
    if (shown.isValid() && ui->listViewThumbnails->currentIndex() != shown)
        ui->listViewThumbnails->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::NoUpdate);
}

void ThumbnailPanel::hold()
{
    m_held = true;
    m_model->holdRenders(true);
}

void ThumbnailPanel::release()
{
    if (!std::exchange(m_held, false))
        return;
    m_model->holdRenders(false);
    // The first thumbnail sets the rows' size: the rows on screen are
    // those of the new layout. A hidden list is not laid out (laying out
    // asks every row for its picture, which renders it).
    if (ui->listViewThumbnails->isVisible())
        ui->listViewThumbnails->doItemsLayout();
    queryVisibleThumbnails();
}

void ThumbnailPanel::queryVisibleThumbnails()
{
    if (m_held)
        return;
    QSet<QPersistentModelIndex> visible;
    QListView *list = ui->listViewThumbnails;
    if (list->isVisible()) {
        const QRect viewport = list->viewport()->rect();
        for (QModelIndex index = list->indexAt(QPoint(0, 0));
             index.isValid() && list->visualRect(index).intersects(viewport);
             index = index.sibling(index.row() + 1, 0)) {
            visible.insert(index);
            index.data(ThumbnailModel::FetchRole);
        }
    }
    for (const QPersistentModelIndex &index : std::as_const(m_visible)) {
        if (index.isValid() && !visible.contains(index))
            index.data(ThumbnailModel::WithdrawRole);
    }
    m_visible = visible;
}

void ThumbnailPanel::updateThumbnailRectangle()
{
    const auto *scene = qobject_cast<PageScene *>(ui->graphicsView->scene());
    if (!scene)
        return;
    const QRectF part = scene->visiblePart(ui->graphicsView);
    if (!part.isNull())
        m_model->setOverlayRect(part);
}

void ThumbnailPanel::navigateThroughThumbnail()
{
    const int page = ui->listViewThumbnails->currentIndex().row() + 1;
    if (page < 1)
        return;
    if (m_eventLog)
        m_eventLog->report(QStringLiteral("Navigating through thumbnails to %1 page").arg(page),
                           EventLog::Information, 2, 2);
    m_navigator->setCurrent(page);
}

void ThumbnailPanel::showThumbnailsContextMenu(const QPoint &pos)
{
    QListView *list = ui->listViewThumbnails;
    const bool selected = list->selectionModel()->hasSelection();
    ui->actionAddThumbnailsToFavourites->setEnabled(selected);
    ui->actionPrintThumbnails->setEnabled(selected && m_document && m_document->printRight());
    QMenu menu(list);
    menu.addActions({ui->actionAddThumbnailsToFavourites, ui->actionPrintThumbnails});
    menu.exec(list->viewport()->mapToGlobal(pos));
}

bool ThumbnailPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->listViewThumbnails && m_document) {
        if (event->type() == QEvent::Resize)
            m_timer->start();
        else if (event->type() == QEvent::FocusIn)
            makeShownPageCurrent();
        else if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && !event->spontaneous())
            QTimer::singleShot(0, this, [this] {
                if (ui->listViewThumbnails->isVisible() && m_shownPage > 0)
                    ui->listViewThumbnails->scrollTo(m_model->index(m_shownPage - 1));
                queryVisibleThumbnails();
            });
        // Enter on a thumbnail opens its page, as a click does.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                navigateThroughThumbnail();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
