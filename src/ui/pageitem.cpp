#include "ui/pageitem.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

PageItem::PageItem()
{
    // Only the exposed part is painted: at 600 % a page is many screens.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    setTransformationMode(Qt::SmoothTransformation);
}

void PageItem::setPageSize(const QSizeF &size)
{
    if (size == m_size)
        return;
    prepareGeometryChange();
    m_size = size;
    update();
}

void PageItem::setSlowNotice(const QString &notice)
{
    if (notice == m_slowNotice)
        return;
    m_slowNotice = notice;
    update();
}

void PageItem::setPageImage(QImage image)
{
    // The image comes from the worker in the screen's own format, so this
    // wraps it without converting.
    m_notice.clear();
    m_final = false;
    setPixmap(QPixmap::fromImage(std::move(image)));
    update();
}

void PageItem::setImageFinal(bool final)
{
    if (final == m_final)
        return;
    m_final = final;
    update();
}

void PageItem::setTileRatio(qreal ratio)
{
    bool changed = false;
    for (QPixmap &tile : m_tiles) {
        if (tile.devicePixelRatio() != ratio) {
            tile.setDevicePixelRatio(ratio);
            changed = true;
        }
    }
    if (changed)
        update();
}

void PageItem::clearImage()
{
    m_notice.clear();
    m_slowNotice.clear();
    m_final = false;
    setPixmap(QPixmap());
    clearTiles();
}

void PageItem::showUnavailable(const QString &notice)
{
    clearImage();
    if (m_size.isEmpty())
        setPageSize(QSizeF(320, 120));
    m_notice = notice;
    update();
}

void PageItem::setTile(const QPoint &cell, int side, QImage image)
{
    if (side != m_tileSide) {
        m_tiles.clear();
        m_tileSide = side;
    }
    const QPixmap pixmap = QPixmap::fromImage(std::move(image));
    m_tiles.insert(cell, pixmap);
    update(tileRect(cell, pixmap));
}

void PageItem::clearTiles()
{
    if (m_tiles.isEmpty())
        return;
    m_tiles.clear();
    update();
}

QRectF PageItem::tileRect(const QPoint &cell, const QPixmap &pixmap) const
{
    const qreal ratio = pixmap.devicePixelRatio();
    return QRectF(QPointF(cell.x() * m_tileSide, cell.y() * m_tileSide) / ratio, pixmap.deviceIndependentSize());
}

QRectF PageItem::boundingRect() const
{
    if (m_size.isEmpty())
        return QGraphicsPixmapItem::boundingRect();
    return QRectF(offset(), m_size);
}

QPainterPath PageItem::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void PageItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const QRectF bounds = boundingRect();
    const QRectF exposed = option->exposedRect.isEmpty() ? bounds : option->exposedRect & bounds;
    if (exposed.isEmpty())
        return;
    const QPixmap &image = pixmap();
    const bool imageFits = !image.isNull() && image.deviceIndependentSize() == bounds.size();
    if (!imageFits || !m_tiles.isEmpty())
        painter->fillRect(exposed, Qt::white);
    if (!image.isNull()) {
        // Stretched only while a render for the new scale is on its way;
        // the fast filter keeps that interim frame cheap at any zoom.
        painter->setRenderHint(QPainter::SmoothPixmapTransform, imageFits || m_final);
        const qreal sx = image.width() / bounds.width();
        const qreal sy = image.height() / bounds.height();
        const QRectF source((exposed.x() - bounds.x()) * sx, (exposed.y() - bounds.y()) * sy, exposed.width() * sx,
                            exposed.height() * sy);
        painter->drawPixmap(exposed, image, source);
    }
    // Tiles of a scan beyond its own resolution are enlarged, smoothly;
    // those at the screen's resolution are copied as they are.
    const qreal screenRatio = painter->device() ? painter->device()->devicePixelRatio() : 1;
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        const QRectF target = tileRect(it.key(), it.value());
        if (!target.intersects(exposed))
            continue;
        painter->setRenderHint(QPainter::SmoothPixmapTransform, !qFuzzyCompare(it.value().devicePixelRatio(), screenRatio));
        // Into its cell, whatever the tile's ratio: drawn at a point, a
        // pixmap of a ratio below 1 comes out at its raw size.
        painter->drawPixmap(target, it.value(), QRectF(it.value().rect()));
    }
    if (!m_slowNotice.isEmpty() && m_notice.isEmpty()) {
        // Over whatever of the page is there: a preview may stand under it.
        painter->save();
        QFont font = painter->font();
        font.setPointSizeF(font.pointSizeF() * 1.2);
        painter->setFont(font);
        const QRectF text = painter->boundingRect(bounds, Qt::AlignCenter | Qt::TextWordWrap, m_slowNotice)
                                .adjusted(-12, -8, 12, 8);
        painter->fillRect(text, QColor(255, 255, 255, 230));
        painter->setPen(Qt::black);
        painter->drawRect(text);
        painter->drawText(text, Qt::AlignCenter | Qt::TextWordWrap, m_slowNotice);
        painter->restore();
    }
    if (!m_notice.isEmpty()) {
        painter->save();
        painter->setPen(Qt::darkGray);
        painter->drawRect(bounds.adjusted(0, 0, -1, -1));
        painter->drawText(bounds.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, m_notice);
        painter->restore();
    }
}
