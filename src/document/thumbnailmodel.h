#pragma once
// The list of page thumbnails of one document: renders a page's thumbnail
// only when a view paints its row and the page is held, shows a white
// placeholder of the page's proportions until then, draws the visible-area
// outline on one page, and turns reads of roles 33 and 34 into fetching and
// withdrawing pages. GUI thread only; renders run on the global pool.

#include <QAbstractListModel>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QSharedPointer>
#include <QSize>

class Document;

class ThumbnailModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr double Resolution = 9.6;
    // Reading these roles asks the document for a row's page in the
    // background, or withdraws that request.
    static constexpr int FetchRole = Qt::UserRole + 1;
    static constexpr int WithdrawRole = Qt::UserRole + 2;

    explicit ThumbnailModel(QObject *parent = nullptr);
    ~ThumbnailModel() override;

    void setDocument(const QSharedPointer<Document> &document);
    QSharedPointer<Document> document() const { return m_document; }
    // The placeholder size of pages without a known size.
    QSize defaultThumbnailSize() const { return m_defaultSize; }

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
    QHash<int, QPixmap> m_thumbnails;
    mutable QHash<int, QFuture<QImage>> m_renders;
};
