#pragma once
// Decides what the page view renders: the page on screen whole or in tiles,
// the page the reader will most likely turn to next, and the pages fetched
// around it. Every render is asked for by a RenderKey; one that no longer
// matches what the view wants is told to stop (or, when it cannot, set
// aside where it holds no thread the view needs) and the wanted one starts
// at once. A page that takes longer than its budget says so on the sheet
// and goes on at low priority. GUI thread; the widget tells it what
// changed and listens to its signals.

#include "document/rendercontrol.h"
#include "ui/pageprefetcher.h"
#include "ui/renderkey.h"

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>

class Document;
class Navigator;
class NextPageRenderer;
class PageItem;
class QGraphicsView;
class QTimer;
class Scaler;
class TiledPageRenderer;

class PagePipeline : public QObject
{
    Q_OBJECT
public:
    // Default time a page may take before the reader is told.
    static constexpr int DefaultBudgetMs = 3000;

    // Draws into item in view; the navigator tells the page, the scaler
    // the zoom. None is owned.
    PagePipeline(PageItem *item, QGraphicsView *view, Navigator *navigator, Scaler *scaler, QObject *parent);
    ~PagePipeline() override;

    // Another document (or none): everything of the previous one is
    // dropped, its renders told to stop.
    void setDocument(const QSharedPointer<Document> &document);
    // Drops every render and picture; the document stays.
    void reset();
    void setInverted(bool inverted);
    bool isInverted() const { return m_inverted; }
    void setBudget(int ms) { m_budgetMs = ms > 0 ? ms : DefaultBudgetMs; }
    int budget() const { return m_budgetMs; }

    // The reader moved to another page: renders of the page left behind
    // stop, its tiles go, the prefetch follows.
    void leavePage(int page);
    // Shows the current (readable) page: renders it when its bytes are
    // held, else asks for them once the reader has rested on it.
    void showCurrentPage();
    // The zoom, the colours or the screen changed, or the page arrived:
    // renders what the view wants now, keeping what still serves.
    void update();
    // The page asked for after the rest a flipping reader gets is wanted
    // now (a document just opened).
    void requestNow();

    // The render key the view wants for its page now (area null); invalid
    // without a readable page.
    RenderKey wantedKey() const;
    // The whole-page render in flight, if any.
    RenderKey runningKey() const { return m_render.watcher ? m_render.key : RenderKey(); }
    // That render has left the queue for a thread.
    bool isRenderOnThread() const
    {
        return m_render.control && (m_render.control->isRunning() || m_render.control->isFinished());
    }
    // The last page shown whole or in every visible tile.
    int lastShownPage() const { return m_lastShownPage; }
    TiledPageRenderer *tiles() const { return m_tiles; }
    NextPageRenderer *ahead() const { return m_ahead; }
    const PagePrefetcher &prefetcher() const { return m_prefetcher; }

public Q_SLOTS:
    // The view scrolled, turned or resized: the tiles it shows now.
    void updateVisibleTiles();

Q_SIGNALS:
    // The page's picture is on screen (whole, or every visible tile);
    // first is true the first time since the reader came to it.
    void pageShown(int page, bool first);
    // A render of the page at this zoom was started.
    void renderStarted(int page, qreal scale);
    // The picture now matches the zoom (whole, or tiles begun): overlays
    // drawn over the page may be scaled.
    void pictureScaled(qreal scale);
    // The page has taken longer than the budget to draw.
    void slowPage(int page);
    // A whole picture of the page in its own colours was made at dpi: its
    // thumbnail need not be decoded again.
    void pictureMade(int page, const QImage &picture, double dpi);

private:
    struct Render {
        RenderKey key;
        double wanted = 0;
        QFutureWatcher<QImage> *watcher = nullptr;
        RenderControlPtr control;
    };

    double logicalDpi() const;
    double deviceRatio() const;
    // What the view wants for page at the current zoom: dpi held to a
    // scan's own resolution, and the ratio that follows.
    RenderKey keyFor(int page, double *wanted) const;
    bool isCurrentPageReadable() const;
    void requestPage();
    void startRender(const RenderKey &key, double wanted);
    void dropRender();
    void renderFinished(QFutureWatcher<QImage> *watcher);
    void showImage(QImage image, const RenderKey &key, double wanted);
    void showTiledPage();
    void displayed();
    void budgetExpired();
    void prepareNextPage();
    int pageAhead() const;

    PageItem *m_item;
    QGraphicsView *m_view;
    Navigator *m_navigator;
    Scaler *m_scaler;
    QSharedPointer<Document> m_document;
    bool m_inverted = false;
    int m_budgetMs = DefaultBudgetMs;
    int m_lastShownPage = 0;

    Render m_render;
    // The whole-page picture the item shows, to tell when a zoom can keep
    // it.
    RenderKey m_shown;
    qint64 m_shownCacheKey = 0;

    TiledPageRenderer *m_tiles;
    NextPageRenderer *m_ahead;
    QTimer *m_aheadTimer;
    QTimer *m_requestTimer;
    QTimer *m_budgetTimer;
    PagePrefetcher m_prefetcher;
};
