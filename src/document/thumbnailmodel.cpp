#include "document/thumbnailmodel.h"

#include "document/rendercontrol.h"

#include "document/document.h"

#include <QFutureWatcher>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace {

// A size list from the server could claim any page size; a placeholder
// larger than this (a page of 200 inches at thumbnail resolution) is not a
// real page and gets the default size instead of a huge pixmap.
constexpr int MaxPlaceholderSide = 2000;

// A padlock drawn in the middle of the area, as large as a third of its
// shorter side.
void drawLock(QPainter &painter, const QRectF &area)
{
    const qreal side = std::min(area.width(), area.height()) / 3;
    const QRectF body(area.center().x() - side / 2, area.center().y() - side / 4, side, side * 0.75);
    const qreal shackle = side * 0.6;
    QPen pen(QColor(70, 70, 70));
    pen.setWidthF(std::max(1.5, side / 8));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(body.center().x() - shackle / 2, body.top() - shackle / 2, shackle, shackle), 0,
                    180 * 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(70, 70, 70));
    painter.drawRoundedRect(body, side / 10, side / 10);
}

} // namespace

ThumbnailModel::ThumbnailModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

ThumbnailModel::~ThumbnailModel() = default;

void ThumbnailModel::setDocument(const QSharedPointer<Document> &document)
{
    beginResetModel();
    if (m_document)
        disconnect(m_document.data(), nullptr, this, nullptr);
    // Renders of the previous document stop; their results are not wanted.
    for (const auto &control : std::as_const(m_controls))
        control->cancel();
    m_renders.clear();
    m_controls.clear();
    m_gaveUp.clear();
    m_offers.clear();
    m_thumbnails.clear();
    m_defaultSizeKnown = false;
    m_overlayRect = QRectF();
    m_overlayPage = -1;
    m_defaultSize = QSize(80, 100);

    m_document = document;
    if (m_document) {
        connect(m_document.data(), &Document::readyPage, this, &ThumbnailModel::invalidatePage);
        connect(m_document.data(), &Document::opened, this, &ThumbnailModel::resetModel);
        connect(m_document.data(), &Document::closed, this, &ThumbnailModel::resetModel);
        connect(m_document.data(), &Document::readyPagesSizes, this, &ThumbnailModel::invalidateAll);
        // What a screen reader hears of a page tells whether it is in the
        // basket.
        connect(m_document.data(), &Document::favouritesRefreshed, this, [this] {
            if (rowCount() > 0)
                Q_EMIT dataChanged(index(0), index(rowCount() - 1), {Qt::AccessibleTextRole});
        });
    }
    endResetModel();
}

int ThumbnailModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_document)
        return 0;
    return int(m_document->pagesCount());
}

QVariant ThumbnailModel::data(const QModelIndex &index, int role) const
{
    if (!m_document || !index.isValid() || index.parent().isValid())
        return QVariant();
    const int pageNumber = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return QString::number(pageNumber);
    case Qt::AccessibleTextRole:
        if (!m_document->isPageReadable(pageNumber))
            return tr("Page %1, not readable").arg(pageNumber);
        if (m_document->favourites().contains(QString::number(pageNumber)))
            return tr("Page %1, in the basket").arg(pageNumber);
        return tr("Page %1").arg(pageNumber);
    case Qt::ToolTipRole:
        if (!m_document->isPageReadable(pageNumber))
            return tr("Page %1, not readable").arg(pageNumber);
        if (m_gaveUp.contains(pageNumber))
            return tr("Page %1 takes too long to draw for a thumbnail").arg(pageNumber);
        return QVariant();
    case Qt::DecorationRole:
        if (index.row() == rowCount() - 1 && m_allItemsPending) {
            m_allItemsPending = false;
            Q_EMIT const_cast<ThumbnailModel *>(this)->allItemsProcessed();
        }
        return thumbnail(pageNumber);
    case FetchRole:
        m_document->sendBackgroundPageRequest(quint32(pageNumber));
        return QVariant();
    case WithdrawRole:
        m_document->cancelPageRequest(quint32(pageNumber), false);
        return QVariant();
    default:
        return QVariant();
    }
}

QPixmap ThumbnailModel::thumbnail(int pageNumber) const
{
    QPixmap pixmap;
    if (!m_document->isPageReadable(pageNumber)) {
        // Told apart from a page still loading (white): grey, a lock and
        // the words.
        pixmap = QPixmap(placeholderSize(pageNumber));
        pixmap.fill(QColor(225, 225, 225));
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(QPointF(0, 0), QSizeF(pixmap.size()));
        drawLock(painter, area.adjusted(0, 0, 0, -area.height() / 4));
        QFont font = painter.font();
        font.setPixelSize(std::max(8, pixmap.height() / 10));
        painter.setFont(font);
        painter.setPen(QColor(40, 40, 40));
        painter.drawText(area.adjusted(2, area.height() * 0.6, -2, -2), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         tr("not readable"));
        return pixmap;
    }
    if (m_gaveUp.contains(pageNumber)) {
        pixmap = QPixmap(placeholderSize(pageNumber));
        pixmap.fill(Qt::white);
        QPainter painter(&pixmap);
        QFont font = painter.font();
        font.setPixelSize(std::max(8, pixmap.height() / 10));
        painter.setFont(font);
        painter.setPen(QColor(40, 40, 40));
        painter.drawText(QRectF(QPointF(0, 0), QSizeF(pixmap.size())).adjusted(2, 2, -2, -2),
                         Qt::AlignCenter | Qt::TextWordWrap, tr("takes too long to draw"));
        return pixmap;
    }
    if (const QPixmap *cached = m_thumbnails.object(pageNumber)) {
        pixmap = *cached;
    } else {
        if (!m_rendersHeld && !m_renders.contains(pageNumber) && m_document->hasPage(quint32(pageNumber)))
            startRender(pageNumber);
        pixmap = QPixmap(placeholderSize(pageNumber));
        pixmap.fill(Qt::white);
    }

    if (m_overlayEnabled && pageNumber == m_overlayPage && m_overlayRect.width() > 0
        && m_overlayRect.height() > 0 && !pixmap.isNull()) {
        // Drawn on the copy handed out; the cached thumbnail stays clean.
        const qreal w = pixmap.width();
        const qreal h = pixmap.height();
        const QPointF from(m_overlayRect.x() * w, m_overlayRect.y() * h);
        const QPointF to((m_overlayRect.x() + m_overlayRect.width()) * w - 1,
                         (m_overlayRect.y() + m_overlayRect.height()) * h - 1);
        QPainter painter(&pixmap);
        painter.setPen(Qt::blue);
        painter.drawRect(QRectF(from, to));
    }
    return pixmap;
}

void ThumbnailModel::startRender(int pageNumber) const
{
    auto control = std::make_shared<RenderControl>();
    control->setDeadline(QDeadlineTimer(m_budgetMs));
    const QFuture<QImage> future = m_document->generateImage(quint32(pageNumber), Resolution, false, control);
    m_renders.insert(pageNumber, future);
    m_controls.insert(pageNumber, control);
    // A child of the model: a render dropped unstarted when the program ends
    // never finishes, and its watcher goes with the model.
    auto *watcher = new QFutureWatcher<QImage>(const_cast<ThumbnailModel *>(this));
    connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    // A watcher left over from an earlier document or render only makes
    // cacheThumbnail look at the render now in flight for its page.
    connect(watcher, &QFutureWatcherBase::finished, this,
            [model = const_cast<ThumbnailModel *>(this), pageNumber] { model->cacheThumbnail(pageNumber); });
    watcher->setFuture(future);
}

QSize ThumbnailModel::placeholderSize(int pageNumber) const
{
    const QSizeF points = m_document->pageSize(quint32(pageNumber));
    if (points.width() < 0 || points.height() < 0)
        return m_defaultSize;
    const QSize pixels(qRound(points.width() * Resolution / 72), qRound(points.height() * Resolution / 72));
    if (pixels.width() > MaxPlaceholderSide || pixels.height() > MaxPlaceholderSide)
        return m_defaultSize;
    return pixels;
}

void ThumbnailModel::cacheThumbnail(int pageNumber)
{
    const auto render = m_renders.constFind(pageNumber);
    if (render == m_renders.constEnd() || !render->isFinished())
        return;
    const QPixmap pixmap = QPixmap::fromImage(render->result());
    m_renders.remove(pageNumber);
    const std::shared_ptr<RenderControl> control = m_controls.take(pageNumber);
    if (pixmap.isNull() && control && control->shouldStop() && !control->isCancelled()) {
        // Drawn as a sheet that says so, and not tried again for this
        // document: the strip must not keep a core busy with it.
        m_gaveUp.insert(pageNumber);
        emitPageChanged(pageNumber);
        return;
    }
    acceptThumbnail(pageNumber, pixmap);
}

void ThumbnailModel::holdRenders(bool held)
{
    if (std::exchange(m_rendersHeld, held) == held || held)
        return;
    for (const Offer &offer : std::exchange(m_offers, {}))
        offerPicture(offer.page, offer.picture, offer.dpi);
    // Rows on screen are painted again and render then; rows of pages that
    // arrived meanwhile are told, as a page's arrival tells them.
    if (!m_document)
        return;
    for (int page = 1; page <= rowCount(); ++page) {
        if (!m_thumbnails.contains(page) && m_document->hasPage(quint32(page)))
            emitPageChanged(page);
    }
}

void ThumbnailModel::offerPicture(int pageNumber, const QImage &picture, double dpi)
{
    if (!m_document || picture.isNull() || dpi <= 0 || pageNumber < 1 || pageNumber > rowCount()
        || m_thumbnails.contains(pageNumber) || m_renders.contains(pageNumber) || m_gaveUp.contains(pageNumber))
        return;
    if (m_rendersHeld) {
        m_offers.append(Offer{pageNumber, picture, dpi});
        return;
    }
    QSize size = placeholderSize(pageNumber);
    if (m_document->pageSize(quint32(pageNumber)).width() <= 0)
        size = (QSizeF(picture.size()) * Resolution / dpi).toSize();
    if (size.isEmpty() || size.width() > picture.width() || size.height() > picture.height())
        return;
    QImage scaled = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(1);
    acceptThumbnail(pageNumber, QPixmap::fromImage(std::move(scaled)));
}

void ThumbnailModel::acceptThumbnail(int pageNumber, const QPixmap &pixmap)
{
    // The first real thumbnail tells what size pages without a known size
    // most likely have; a page that did not render says nothing.
    if (!m_defaultSizeKnown && !pixmap.isNull()) {
        Q_EMIT layoutAboutToBeChanged();
        m_defaultSizeKnown = true;
        m_defaultSize = pixmap.size();
        insertThumbnail(pageNumber, pixmap);
        Q_EMIT layoutChanged();
    } else {
        insertThumbnail(pageNumber, pixmap);
    }
    emitPageChanged(pageNumber);
}

void ThumbnailModel::insertThumbnail(int pageNumber, const QPixmap &pixmap)
{
    // A thumbnail larger than the whole cache (a giant page, a tiny limit)
    // still stays, alone: were it dropped at once, the repaint that shows it
    // would only render it again, and again.
    const qint64 bytes = qint64(pixmap.width()) * pixmap.height() * std::max(1, pixmap.depth()) / 8;
    m_thumbnails.insert(pageNumber, new QPixmap(pixmap), std::clamp<qint64>(bytes, 1, m_thumbnails.maxCost()));
}

void ThumbnailModel::setCacheLimit(qint64 bytes)
{
    m_thumbnails.setMaxCost(std::max<qint64>(1, bytes));
}

void ThumbnailModel::emitPageChanged(int pageNumber)
{
    if (pageNumber <= 0 || pageNumber > rowCount())
        return;
    const QModelIndex row = index(pageNumber - 1);
    Q_EMIT dataChanged(row, row);
}

void ThumbnailModel::resetModel()
{
    beginResetModel();
    endResetModel();
}

void ThumbnailModel::invalidatePage(int pageNumber)
{
    emitPageChanged(pageNumber);
}

void ThumbnailModel::invalidateAll()
{
    m_allItemsPending = true;
    Q_EMIT layoutAboutToBeChanged();
    Q_EMIT layoutChanged();
}

void ThumbnailModel::setOverlayRect(const QRectF &rect)
{
    m_overlayRect = rect;
    emitPageChanged(m_overlayPage);
}

void ThumbnailModel::setOverlayPage(int pageNumber)
{
    const int old = m_overlayPage;
    m_overlayPage = pageNumber;
    emitPageChanged(old);
    emitPageChanged(pageNumber);
}

void ThumbnailModel::disableOverlay()
{
    m_overlayEnabled = false;
    emitPageChanged(m_overlayPage);
}

void ThumbnailModel::enableOverlay()
{
    m_overlayEnabled = true;
    emitPageChanged(m_overlayPage);
}
