#pragma once
// The list of page thumbnails of one document: renders a page's thumbnail
// only when a view paints its row and the page is held, shows a white
// placeholder of the page's proportions until then, draws the visible-area
// outline on one page, and turns reads of roles 33 and 34 into fetching and
// withdrawing pages. Keeps thumbnails up to a number of bytes, the least
// recently shown going first; a view painting a row whose thumbnail went
// renders it again. GUI thread only; renders run on the global pool.

#include <QAbstractListModel>
#include <QCache>
#include <QFuture>
#include <QHash>

#include <memory>

#include <QSet>
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QSharedPointer>
#include <QSize>

class Document;
class RenderControl;

class ThumbnailModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr double Resolution = 9.6;
    // Reading these roles asks the document for a row's page in the
    // background, or withdraws that request.
    static constexpr int FetchRole = Qt::UserRole + 1;
    static constexpr int WithdrawRole = Qt::UserRole + 2;
    // Bytes of thumbnails kept unless told otherwise.
    static constexpr qint64 DefaultCacheLimit = 16 * 1024 * 1024;
    // Milliseconds a thumbnail may take to render before it gives up.
    static constexpr int DefaultRenderBudget = 10000;

    explicit ThumbnailModel(QObject *parent = nullptr);
    ~ThumbnailModel() override;

    void setDocument(const QSharedPointer<Document> &document);
    QSharedPointer<Document> document() const { return m_document; }
    // The placeholder size of pages without a known size.
    QSize defaultThumbnailSize() const { return m_defaultSize; }

    // Bytes of thumbnails kept at most; a lower limit drops the least
    // recently shown at once.
    void setCacheLimit(qint64 bytes);
    qint64 cacheLimit() const { return m_thumbnails.maxCost(); }
    qint64 cacheBytes() const { return m_thumbnails.totalCost(); }
    bool hasThumbnail(int pageNumber) const { return m_thumbnails.contains(pageNumber); }
    // A page whose thumbnail took longer than this is drawn as a sheet that
    // says so instead.
    void setRenderBudget(int ms) { m_budgetMs = ms > 0 ? ms : DefaultRenderBudget; }
    bool gaveUp(int pageNumber) const { return m_gaveUp.contains(pageNumber); }
    // While held, no thumbnail starts rendering: the page the reader waits
    // for gets the cores first. Letting go redraws every row.
    void holdRenders(bool held);
    bool rendersHeld() const { return m_rendersHeld; }
    // A picture of the page made for the view at dpi, not inverted: its
    // thumbnail is scaled down from it rather than decoded once more.
    void offerPicture(int pageNumber, const QImage &picture, double dpi);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

public Q_SLOTS:
    void resetModel();
    void setOverlayRect(const QRectF &rect);
    void setOverlayPage(int pageNumber);
    void invalidatePage(int pageNumber);
    void invalidateAll();
    void disableOverlay();
    void enableOverlay();

Q_SIGNALS:
    void allItemsProcessed();

protected Q_SLOTS:
    void cacheThumbnail(int pageNumber);

private:
    QPixmap thumbnail(int pageNumber) const;
    void startRender(int pageNumber) const;
    void insertThumbnail(int pageNumber, const QPixmap &pixmap);
    void acceptThumbnail(int pageNumber, const QPixmap &pixmap);
    QSize placeholderSize(int pageNumber) const;
    void emitPageChanged(int pageNumber);

    QSharedPointer<Document> m_document;
    QSize m_defaultSize{-1, -1};
    bool m_overlayEnabled = false;
    int m_overlayPage = -1;
    QRectF m_overlayRect;
    // Reading data() starts renders and reports the end of a layout pass,
    // so these change behind the const interface of the model.
    mutable bool m_allItemsPending = true;
    bool m_defaultSizeKnown = false;
    // Reading a thumbnail counts as a use: a row on screen is the last to go.
    QCache<int, QPixmap> m_thumbnails{DefaultCacheLimit};
    mutable QHash<int, QFuture<QImage>> m_renders;
    mutable QHash<int, std::shared_ptr<RenderControl>> m_controls;
    QSet<int> m_gaveUp;
    int m_budgetMs = DefaultRenderBudget;
    bool m_rendersHeld = false;
    // Pictures offered while renders were held: taken when they are let go,
    // so the list does not repaint in the frame of the page it waits for.
    struct Offer {
        int page;
        QImage picture;
        double dpi;
    };
    QList<Offer> m_offers;
};
