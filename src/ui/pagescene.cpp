#include "ui/pagescene.h"

#include "ui/pageitem.h"

#include <QFont>
#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QScrollBar>
#include <QPixmap>

namespace {

// Centres a text item of point size 14 under an image of the given width.
QGraphicsSimpleTextItem *caption(const QString &text, qreal imageWidth)
{
    auto *item = new QGraphicsSimpleTextItem(text);
    QFont font = item->font();
    font.setPointSize(14);
    item->setFont(font);
    item->setPos((imageWidth - item->boundingRect().width()) / 2, imageWidth);
    return item;
}

} // namespace

PageScene::PageScene(QObject *parent)
    : QGraphicsScene(QRectF(0, 0, 10, 10), parent)
    , m_progressGroup(new QGraphicsItemGroup)
    , m_progressItem(new QGraphicsPixmapItem)
    , m_openingText(caption(tr("Document is being opened..."), 64))
    , m_containerGroup(new QGraphicsItemGroup)
    , m_pageGroup(new QGraphicsItemGroup)
    , m_pageItem(new PageItem)
    , m_highlightGroup(new QGraphicsItemGroup)
    , m_accessDeniedGroup(new QGraphicsItemGroup)
    , m_accessDeniedDetail(caption(QString(), 128))
    , m_notice(caption(QString(), 0))
    , m_loadingText(caption(tr("Loading the page..."), 0))
{
    m_progressGroup->addToGroup(m_progressItem);
    m_progressGroup->addToGroup(m_openingText);

    m_accessDeniedGroup->addToGroup(new QGraphicsPixmapItem(QPixmap(QStringLiteral(":/AccessDenied.png"))));
    QGraphicsSimpleTextItem *denied = caption(tr("Access to the page is denied"), 128);
    m_accessDeniedGroup->addToGroup(denied);
    m_accessDeniedGroup->addToGroup(m_accessDeniedDetail);
    m_accessDeniedDetail->setY(denied->y() + denied->boundingRect().height() + 6);

    m_highlightGroup->setZValue(10);
    m_pageGroup->addToGroup(m_pageItem);
    m_pageGroup->addToGroup(m_highlightGroup);
    // Drawn on the blank sheet, above it and below the highlights.
    m_loadingText->setPos(24, 24);
    m_loadingText->setZValue(5);
    m_loadingText->setBrush(Qt::darkGray);
    m_pageGroup->addToGroup(m_loadingText);
    m_loadingText->hide();
    m_containerGroup->addToGroup(m_accessDeniedGroup);
    m_containerGroup->addToGroup(m_pageGroup);

    addItem(m_progressGroup);
    addItem(m_containerGroup);
    addItem(m_notice);
    m_notice->setPos(0, 0);
    m_notice->hide();
    m_progressGroup->hide();
    m_containerGroup->hide();
    m_accessDeniedGroup->hide();
    m_pageGroup->hide();

    connect(this, &QGraphicsScene::changed, this, &PageScene::updateSceneRect);
}

void PageScene::clear()
{
    m_pageItem->clearImage();
    m_pageItem->setPageSize(QSizeF());
    m_pageGroup->hide();
    m_containerGroup->hide();
    m_progressGroup->hide();
    m_openingText->hide();
    m_loadingText->hide();
}

void PageScene::setNotice(const QString &text)
{
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
}

QString PageScene::notice() const
{
    return m_notice->isVisible() ? m_notice->text() : QString();
}

void PageScene::setAccessDeniedDetail(const QString &text)
{
    m_accessDeniedDetail->setText(text);
    m_accessDeniedDetail->setX((128 - m_accessDeniedDetail->boundingRect().width()) / 2);
}

void PageScene::setLoading(bool loading)
{
    m_loadingText->setVisible(loading);
}

void PageScene::setLoadingText(const QString &text)
{
    m_loadingText->setText(text.isEmpty() ? tr("Loading the page...") : text);
}

bool PageScene::isLoading() const
{
    return m_loadingText->isVisible();
}

void PageScene::setOpening(bool opening)
{
    m_progressGroup->setVisible(opening);
    m_openingText->setVisible(opening);
}

void PageScene::setOpened(bool opened)
{
    m_containerGroup->setVisible(opened);
}

void PageScene::showPage(bool readable)
{
    m_containerGroup->show();
    m_pageGroup->setVisible(readable);
    m_accessDeniedGroup->setVisible(!readable);
}

void PageScene::setPlaceholder(const QSizeF &size)
{
    m_pageItem->clearImage();
    m_pageItem->setPageSize(size);
}

void PageScene::rotatePage(qreal degrees)
{
    m_pageItem->setTransform(QTransform().rotate(degrees), true);
}

void PageScene::clearHighlight()
{
    qDeleteAll(m_highlightGroup->childItems());
    m_highlightGroup->resetTransform();
}

void PageScene::scaleHighlight(qreal scale)
{
    m_highlightGroup->resetTransform();
    m_highlightGroup->setTransform(QTransform::fromScale(scale, scale));
}

qreal PageScene::fitScale(const QGraphicsView *view, const QSizeF &pageSize, Fit fit) const
{
    if (pageSize.width() <= 0 || pageSize.height() <= 0)
        return -1;
    const QPolygonF inScene = m_pageItem->mapToScene(QRectF(QPointF(0, 0), pageSize));
    const QRect extent = view->mapFromScene(inScene).boundingRect();
    if (fit == FitWidth) {
        // The scroll bar's width is kept free whether or not it is shown, so
        // that fitting does not itself bring the bar in and out.
        const int available = view->viewport()->width() - view->verticalScrollBar()->width() - 5;
        return qreal(available) / extent.width();
    }
    return std::min(qreal(view->width() - 10) / extent.width(), qreal(view->height() - 10) / extent.height());
}

QRectF PageScene::visiblePart(const QGraphicsView *view) const
{
    const QRectF bounds = m_pageItem->boundingRect();
    if (bounds.isEmpty())
        return {};
    const QRectF seen = m_pageItem->mapFromScene(view->mapToScene(view->viewport()->rect())).boundingRect();
    return {std::max(0.0, (seen.x() - bounds.x()) / bounds.width()),
            std::max(0.0, (seen.y() - bounds.y()) / bounds.height()),
            std::min(1.0, seen.width() / bounds.width()), std::min(1.0, seen.height() / bounds.height())};
}

void PageScene::updateSceneRect()
{
    QRectF rect(0, 0, 10, 10);
    if (m_pageGroup->isVisible())
        rect = m_pageItem->mapToScene(m_pageItem->boundingRect()).boundingRect();
    else if (m_progressGroup->isVisible())
        rect = m_progressItem->boundingRect();
    else if (m_accessDeniedGroup->isVisible())
        rect = m_accessDeniedGroup->childrenBoundingRect();
    else if (m_notice->isVisible())
        rect = m_notice->sceneBoundingRect();
    if (rect != sceneRect())
        setSceneRect(rect);
}
