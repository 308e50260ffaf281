#pragma once
// The page in the page area: a white sheet of the page's size, drawn rather
// than allocated, covered by the page image or, at high zoom, by the tiles
// rendered for the visible part of it.

#include <QGraphicsPixmapItem>
#include <QHash>
#include <QPoint>
#include <QSizeF>

class PageItem : public QGraphicsPixmapItem
{
public:
    PageItem();

    // The page's extent in logical pixels at the current scale; an empty size
    // leaves the item empty until the page's size is known.
    void setPageSize(const QSizeF &size);
    QSizeF pageSize() const { return m_size; }

    // The whole page; a pixmap of another scale stays drawn, stretched,
    // until its replacement comes, so zooming never shows a blank sheet.
    void setPageImage(QImage image);
    // The image is the page at all the resolution it has (a scan shown
    // beyond its own pixels): drawn scaled smoothly, as it stays, rather
    // than quickly like an interim picture. Until the next image.
    void setImageFinal(bool final);
    // Tiles are now drawn at ratio device pixels per logical pixel: the same
    // tiles of a scan serve every zoom above its own resolution.
    void setTileRatio(qreal ratio);
    // Forgets the image and the tiles: a blank sheet.
    void clearImage();
    // The page could not be rendered: the sheet (a small one when the page
    // has no size) says so instead of staying blank.
    void showUnavailable(const QString &notice);
    QString notice() const { return m_notice; }
    // Drawn over the sheet while a render takes long; empty removes it.
    void setSlowNotice(const QString &notice);
    QString slowNotice() const { return m_slowNotice; }

    // One tile at column, row of a grid of side pixels (device pixels of the
    // page at the current scale).
    void setTile(const QPoint &cell, int side, QImage image);
    void clearTiles();
    // Drops tiles whose cells the predicate rejects; true when any were.
    template<typename Keep>
    bool retainTiles(Keep keep)
    {
        bool dropped = false;
        for (auto it = m_tiles.begin(); it != m_tiles.end();) {
            if (keep(it.key())) {
                ++it;
            } else {
                it = m_tiles.erase(it);
                dropped = true;
            }
        }
        if (dropped)
            update();
        return dropped;
    }
    bool hasTile(const QPoint &cell) const { return m_tiles.contains(cell); }
    int tileCount() const { return int(m_tiles.size()); }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QRectF tileRect(const QPoint &cell, const QPixmap &pixmap) const;

    QSizeF m_size;
    QString m_notice;
    QString m_slowNotice;
    bool m_final = false;
    int m_tileSide = 0;
    QHash<QPoint, QPixmap> m_tiles;
};
