#pragma once
// The page area's scene: the opening animation with its text, the page image
// with its search highlights, the access-denied notice, and a notice in
// words while the area would otherwise be empty; the scene rectangle follows
// whichever is visible.

#include "ui/pageitem.h"

#include <QGraphicsScene>

class QGraphicsItemGroup;
class QGraphicsPixmapItem;
class QGraphicsSimpleTextItem;
class QGraphicsView;

class PageScene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit PageScene(QObject *parent = nullptr);

    PageItem *pageItem() const { return m_pageItem; }
    QGraphicsPixmapItem *progressItem() const { return m_progressItem; }
    QGraphicsItemGroup *progressGroup() const { return m_progressGroup; }
    QGraphicsItemGroup *containerGroup() const { return m_containerGroup; }
    QGraphicsItemGroup *pageGroup() const { return m_pageGroup; }
    QGraphicsItemGroup *highlightGroup() const { return m_highlightGroup; }
    QGraphicsItemGroup *accessDeniedGroup() const { return m_accessDeniedGroup; }

    // Nothing shown and an empty page, as before a document is opened.
    void clear();
    // The opening animation while a document is being opened.
    void setOpening(bool opening);
    void setOpened(bool opened);
    // Either the page (readable) or the access-denied notice.
    void showPage(bool readable);
    // A blank white page of the given size in logical pixels, drawn until its
    // image is made; an empty size shows nothing.
    void setPlaceholder(const QSizeF &size);
    // Turns the page (not its highlights) about its origin; adds up over
    // calls and stays for the pages shown later.
    void rotatePage(qreal degrees);
    void clearHighlight();
    void scaleHighlight(qreal scale);
    // Says in words why no page is shown (no document, no connection); an
    // empty text removes the notice.
    void setNotice(const QString &text);
    QString notice() const;
    // The line under the access-denied notice naming the pages that may be
    // read.
    void setAccessDeniedDetail(const QString &text);
    // Says on the blank sheet that the page is on its way.
    void setLoading(bool loading);
    // What the blank sheet says while the page is awaited; empty: the
    // usual "Loading the page...".
    void setLoadingText(const QString &text);
    bool isLoading() const;

    enum Fit { FitWidth, FitPage };
    // The scale at which a page of the given size in logical pixels at 100 %
    // fills the view, measured as it stands now (rotation included); -1
    // when the size is not known.
    qreal fitScale(const QGraphicsView *view, const QSizeF &pageSize, Fit fit) const;
    // Which part of the page the view shows, in fractions of the page.
    QRectF visiblePart(const QGraphicsView *view) const;

public Q_SLOTS:
    void updateSceneRect();

private:
    QGraphicsItemGroup *m_progressGroup;
    QGraphicsPixmapItem *m_progressItem;
    QGraphicsSimpleTextItem *m_openingText;
    QGraphicsItemGroup *m_containerGroup;
    QGraphicsItemGroup *m_pageGroup;
    PageItem *m_pageItem;
    QGraphicsItemGroup *m_highlightGroup;
    QGraphicsItemGroup *m_accessDeniedGroup;
    QGraphicsSimpleTextItem *m_accessDeniedDetail;
    QGraphicsSimpleTextItem *m_notice;
    QGraphicsSimpleTextItem *m_loadingText;
};
