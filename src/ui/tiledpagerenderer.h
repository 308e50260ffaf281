#pragma once
// Renders a page too big for one image in tiles: only the tiles the view
// shows plus a margin, each in the page view's pool with the rasterizer's
// sub-rectangle rendering, the newest view's tiles first, tiles of another
// page, scale or colour dropped and their renders told to stop. GUI
// thread; the rendering itself runs on pool threads with their own copy of
// the page bytes.

#include "document/rendercontrol.h"
#include "ui/renderkey.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

class PageItem;
class QGraphicsView;

class TiledPageRenderer : public QObject
{
    Q_OBJECT
public:
    // Tiles are this many device pixels square: 1 MB each, small enough that
    // a tile renders in a few tens of milliseconds at any zoom, large enough
    // that a screen needs only a dozen of them.
    static constexpr int TileSide = 512;
    // Pages up to this many device pixels are rendered whole (16 MB, about
    // two full-HD screens; an A4 page up to about 210 % at 96 dpi); beyond
    // it a whole page costs hundreds of milliseconds and grows with the
    // square of the zoom, while the screen stays the same size.
    static constexpr qint64 WholePageLimit = 4'000'000;
    // The page view's renders go ahead of the thumbnails' in the pool.
    static constexpr int WholePagePriority = 3;
    static bool needsTiles(const QSize &pagePixels)
    {
        return qint64(pagePixels.width()) * pagePixels.height() > WholePageLimit;
    }

    // The page, resolution, ratio and colours of every tile; a tile's key
    // adds its area.
    using Settings = RenderKey;

    TiledPageRenderer(PageItem *item, QGraphicsView *view, QObject *parent = nullptr);
    ~TiledPageRenderer() override;

    // Shows the page in tiles; pixels is its size in device pixels at the
    // settings' resolution. The same settings again only look for new tiles.
    void show(const QByteArray &pdf, const Settings &settings, const QSize &pixels);
    // The tiles rendering now go on at idle priority, holding no thread of
    // the view's (a page past its budget).
    void setAsideRunning();
    // Back to whole pages (or none): drops the tiles and every render not
    // yet started.
    void stop();
    bool isActive() const { return m_active; }
    Settings settings() const { return m_settings; }
    // Every tile the view shows is in.
    bool isComplete() const;
    // Tiles rendered since construction, for tests and benchmarks.
    int renderedTiles() const { return m_rendered; }

public Q_SLOTS:
    // The view scrolled, resized or turned: asks for the tiles it shows now.
    void updateVisible();

Q_SIGNALS:
    // Every tile the view shows has arrived.
    void completed();

private:
    QRect visibleCells() const;
    QRect gridCells() const;
    void start(const QPoint &cell);
    void startMore();
    struct Job {
        QFutureWatcher<QImage> *watcher = nullptr;
        RenderControlPtr control;
    };
    void finish(const QPoint &cell, QFutureWatcher<QImage> *watcher);
    void cancel(const Job &job);

    PageItem *m_item;
    QGraphicsView *m_view;
    QByteArray m_pdf;
    Settings m_settings;
    QSize m_pixels;
    bool m_active = false;
    bool m_completeReported = false;
    int m_rendered = 0;
    int m_maxRunning;
    QHash<QPoint, Job> m_running;
    // Wanted tiles not started yet, most wanted first.
    QList<QPoint> m_queue;
};
