#include "ui/documentwidget.h"

#include "config/vellumosettings.h"
#include "connection/connection.h"
#include "connection/connectionmanager.h"
#include "document/basket.h"
#include "document/launchfile.h"
#include "document/thumbnailmodel.h"
#include "ui/reconnectcountdown.h"
#include "ui/basketpanel.h"
#include "ui/documentcommands.h"
#include "document/pagerenderer.h"
#include "document/rendercap.h"
#include "ui/navigator.h"
#include "ui/accessiblenames.h"
#include "ui/nextpagerenderer.h"
#include "ui/pageitem.h"
#include "ui/pagereadout.h"
#include "ui/pageviewaccessible.h"
#include "ui/pageviewkeys.h"
#include "ui/pagescene.h"
#include "ui/printcommands.h"
#include "ui/readaloud.h"
#include "ui/speechengine.h"
#include "ui/prompter.h"
#include "ui/scaler.h"
#include "ui/searchpanel.h"
#include "ui/serverchooser.h"
#include "ui/thumbnailpanel.h"
#include "ui/tiledpagerenderer.h"
#include "ui_documentwidget.h"

#include <QtStateMachine/QState>
#include <QActionGroup>
#include <QCompleter>
#include <QDir>
#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QIntValidator>
#include <QKeyEvent>
#include <QMenu>
#include <QLocale>
#include <QMessageBox>
#include <QMovie>
#include <QScrollBar>
#include <QSettings>
#include <QStringListModel>
#include <QTabBar>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>
#include <QtConcurrent>

#include <cmath>

using Diagnostics::EventLog;

namespace {

// A page number from a launch file: a whole number from 1 on, else 0.
int validPageNumber(const QString &entry)
{
    bool ok = false;
    const int page = entry.trimmed().toInt(&ok);
    return ok && page > 0 ? page : 0;
}

// Leaving a line edit: QLineEdit has no signal of its own for it.
class FocusOutFilter : public QObject
{
public:
    FocusOutFilter(QObject *parent, std::function<void()> handler)
        : QObject(parent)
        , m_handler(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut)
            m_handler();
        return false;
    }

private:
    std::function<void()> m_handler;
};

} // namespace

DocumentWidget::DocumentWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::DocumentWidgetClass)
    , m_scene(new PageScene(this))
    , m_scaleTimer(new QTimer(this))
    , m_pageRequestTimer(new QTimer(this))
    , m_navigator(new Navigator(this))
    , m_scaler(new Scaler(this))
    , m_progressMovie(new QMovie(QStringLiteral(":/icons/Progress.gif"), QByteArray(), this))
    , m_documentActions(new QActionGroup(this))
{
    m_navigator->setObjectName(QStringLiteral("navigator"));
    m_scaler->setObjectName(QStringLiteral("scaler"));
    m_scaleTimer->setSingleShot(true);
    m_scaleTimer->setInterval(100);
    m_pageRequestTimer->setSingleShot(true);
    m_pageRequestTimer->setInterval(500);

    ui->setupUi(this);
    ui->horizontalLayout_2->setContentsMargins(0, 0, 0, 0);

    connect(m_scaleTimer, &QTimer::timeout, this, &DocumentWidget::updateScale);
    ui->toolButtonLeftExpander->setDefaultAction(ui->actionExpandLeft);
    buildActions();

    ui->graphicsView->setScene(m_scene);
    m_tiles = new TiledPageRenderer(m_scene->pageItem(), ui->graphicsView, this);
    m_nextPage = new NextPageRenderer(this);
    m_nextPage->setObjectName(QStringLiteral("nextPageRenderer"));
    // A page shown for less than this is being flipped past or zoomed
    // through, not read: rendering the next one would only take the cores
    // from the renders the reader waits for.
    m_nextPageTimer = new QTimer(this);
    m_nextPageTimer->setSingleShot(true);
    m_nextPageTimer->setInterval(250);
    connect(m_nextPageTimer, &QTimer::timeout, this, &DocumentWidget::prepareNextPage);
    m_tiles->setObjectName(QStringLiteral("tiledPageRenderer"));
    connect(m_tiles, &TiledPageRenderer::completed, this, &DocumentWidget::showTiledPage);
    ui->graphicsView->horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    ui->graphicsView->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    ui->graphicsView->viewport()->installEventFilter(this);
    connect(ui->graphicsView, &QWidget::customContextMenuRequested, this, &DocumentWidget::showPageContextMenu);
    // The scene's items have no accessible objects: the view speaks for the
    // page.
    PageViewAccessible::install();
    m_readout = new PageReadout(ui->graphicsView);
    m_keys = new PageViewKeys(ui->graphicsView, m_navigator, m_scaler, this);
    auto *readAloud = new QAction(tr("Read aloud"), this);
    readAloud->setObjectName(QStringLiteral("actionReadAloud"));
    readAloud->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    m_readAloud = new ReadAloud(readAloud, m_readout, m_navigator, this);
    m_readAloud->setEngine(SpeechEngine::createSystemEngine(this));
    nameViewerControls(ui);

    m_progressMovie->setCacheMode(QMovie::CacheAll);
    m_progressMovie->setScaledSize(QSize(64, 64));
    connect(m_progressMovie, &QMovie::frameChanged, this, &DocumentWidget::updateProgressPixmap);

    connect(m_navigator, &Navigator::isFirstChanged, ui->actionMoveFirst, &QAction::setDisabled);
    connect(m_navigator, &Navigator::isFirstChanged, ui->actionMovePrev, &QAction::setDisabled);
    connect(m_navigator, &Navigator::isLastChanged, ui->actionMoveNext, &QAction::setDisabled);
    connect(m_navigator, &Navigator::isLastChanged, ui->actionMoveLast, &QAction::setDisabled);

    // Only whole numbers can be typed; leaving the field puts back the page
    // the navigator confirmed last.
    ui->editCurrentPage->setValidator(new QIntValidator(ui->editCurrentPage));
    ui->editCurrentPage->installEventFilter(new FocusOutFilter(this, [this] {
        ui->editCurrentPage->undo();
        deselectCurrentPageEdit();
    }));
    connect(m_navigator, qOverload<const QString &>(&Navigator::changed), ui->editCurrentPage, &QLineEdit::setText);
    connect(m_navigator, &Navigator::leftUnchanged, ui->editCurrentPage, &QLineEdit::setText);
    connect(ui->editCurrentPage, &QLineEdit::returnPressed, this, &DocumentWidget::navigateThroughLineEdit);
    // Read only, yet a screen reader's user reaches the page count with Tab
    // to hear it.
    ui->editPagesCount->setFocusPolicy(Qt::StrongFocus);
    // The page number is typed to read that page: the keys go back to it.
    connect(ui->editCurrentPage, &QLineEdit::returnPressed, this, &DocumentWidget::giveFocusToPage);

    m_thumbnails = new ThumbnailPanel(ui, m_navigator, this);

    connect(m_pageRequestTimer, &QTimer::timeout, this, &DocumentWidget::queryPage);
    connect(m_navigator, qOverload<>(&Navigator::changed), this, &DocumentWidget::changePage);

    m_scaler->fitGroup()->addAction(ui->actionZoomWidth);
    m_scaler->fitGroup()->addAction(ui->actionZoomPage);
    m_scaler->baseScaleActions()->setEnabled(false);
    connect(ui->actionZoomIn, &QAction::triggered, m_scaler, &Scaler::increase);
    connect(ui->actionZoomOut, &QAction::triggered, m_scaler, &Scaler::decrease);
    connect(ui->editZoom, qOverload<int>(&QComboBox::activated), m_scaler, &Scaler::activateBaseScale);
    connect(m_scaler, qOverload<qreal>(&Scaler::scaleChanged), this, &DocumentWidget::renderPageImage);
    ui->editZoom->setModel(m_scaler->labelsModel());
    ui->editZoom->setCurrentIndex(-1);
    ui->editZoom->setCompleter(nullptr);
    ui->editZoom->installEventFilter(this);
    connect(m_scaler, qOverload<const QString &>(&Scaler::scaleChanged), ui->editZoom, &QComboBox::setEditText);
    connect(m_scaler, &Scaler::increaseEnabledChanged, ui->actionZoomIn, &QAction::setEnabled);
    connect(m_scaler, &Scaler::decreaseEnabledChanged, ui->actionZoomOut, &QAction::setEnabled);

    m_search = new SearchPanel(ui, m_navigator, m_scaler, m_scene, this);
    m_search->setReadout(m_readout);
    m_basketPanel = new BasketPanel(ui, m_navigator, this);
    connect(m_basketPanel, &BasketPanel::openRequested, this, [this](const QUrl &url, int page) {
        openDocument(url, QVariantMap{{QStringLiteral("start_page"), page}});
    });
    connect(m_basketPanel, &BasketPanel::serverWanted, this, [this] { connectionForUrl(QUrl()); });
    m_commands = new DocumentCommands(this, m_navigator, ui->listViewThumbnails);
    connect(ui->actionDownload, &QAction::triggered, m_commands, &DocumentCommands::download);
    connect(ui->actionAddToFavourites, &QAction::triggered, m_commands, &DocumentCommands::addToFavourites);
    connect(ui->actionAddThumbnailsToFavourites, &QAction::triggered, m_commands,
            &DocumentCommands::addSelectedThumbnailsToFavourites);
    connect(ui->actionAddCurrentPageToFavourites, &QAction::triggered, m_commands,
            &DocumentCommands::addCurrentPageToFavourites);
    connect(ui->actionRemoveCurrentPageFromFavourites, &QAction::triggered, m_commands,
            &DocumentCommands::removeCurrentPageFromFavourites);
    connect(ui->actionOrderBasket, &QAction::triggered, m_commands, &DocumentCommands::orderBasket);
    connect(ui->actionDeleteBasket, &QAction::triggered, m_commands, &DocumentCommands::deleteBasket);
    m_printCommands = new PrintCommands(this, m_navigator, ui->listViewThumbnails, ui->printQueueLayout);
    connect(ui->actionPrint, &QAction::triggered, m_printCommands, &PrintCommands::print);
    connect(ui->actionPrintCurrentPage, &QAction::triggered, m_printCommands, &PrintCommands::printCurrentPage);
    connect(ui->actionPrintThumbnails, &QAction::triggered, m_printCommands, &PrintCommands::printThumbnails);
    connect(ui->actionPrintBasket, &QAction::triggered, m_printCommands, &PrintCommands::printBasket);
    setControlsEnabled(false);
    m_scene->setNotice(tr("No document is open"));
    m_readout->showNotice(m_scene->notice());
    restorePanel();
}

DocumentWidget::~DocumentWidget()
{
    savePanel();
    // The panels work on the form's widgets and must not outlive the form.
    delete m_thumbnails;
    delete m_search;
    delete m_basketPanel;
    // The view outlives the scene among the children; its scroll bars must
    // not call back into a scene being torn down.
    ui->graphicsView->horizontalScrollBar()->disconnect(this);
    ui->graphicsView->verticalScrollBar()->disconnect(this);
    ui->graphicsView->setScene(nullptr);
    delete ui;
}

Basket *DocumentWidget::basket() const
{
    return m_basket;
}

void DocumentWidget::setServices(ConnectionManager *connectionManager, VellumoSettings *settings,
                                 EventLog *eventLog, QObject *errorSink)
{
    m_connectionManager = connectionManager;
    m_settings = settings;
    m_eventLog = eventLog;
    m_errorSink = errorSink;
    m_thumbnails->setEventLog(eventLog);
    m_search->setEventLog(eventLog);
    m_commands->setEventLog(eventLog);
    m_printCommands->setServices(settings, eventLog);
    m_scaler->setEventLog(eventLog);
}

void DocumentWidget::buildActions()
{
    connect(ui->actionMoveFirst, &QAction::triggered, m_navigator, &Navigator::moveFirst);
    connect(ui->actionMovePrev, &QAction::triggered, m_navigator, &Navigator::movePrev);
    connect(ui->actionMoveNext, &QAction::triggered, m_navigator, &Navigator::moveNext);
    connect(ui->actionMoveLast, &QAction::triggered, m_navigator, &Navigator::moveLast);
    connect(ui->actionRotateLeft, &QAction::triggered, this, &DocumentWidget::rotateLeft);
    connect(ui->actionRotateRight, &QAction::triggered, this, &DocumentWidget::rotateRight);
    connect(ui->actionInvert, &QAction::toggled, this, &DocumentWidget::invert);
    connect(ui->actionZoomWidth, &QAction::toggled, this, &DocumentWidget::updateScale);
    connect(ui->actionZoomPage, &QAction::toggled, this, &DocumentWidget::updateScale);
    // "Ctrl++" needs Shift on most keyboards; Ctrl+= is the same key without.
    ui->actionZoomIn->setShortcuts({ui->actionZoomIn->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(ui->actionExpandLeft, &QAction::toggled, this, &DocumentWidget::toggleLeftPanel);
    connect(ui->actionExpandLeft, &QAction::toggled, ui->actionToggleSearchPanel, &QAction::setChecked);
    connect(ui->actionToggleSearchPanel, &QAction::toggled, ui->actionExpandLeft, &QAction::setChecked);

    m_documentActions->setExclusive(false);
    for (QAction *action :
         {ui->actionMoveFirst, ui->actionMovePrev, ui->actionMoveNext, ui->actionMoveLast, ui->actionZoomIn,
          ui->actionZoomOut, ui->actionRotateLeft, ui->actionRotateRight, ui->actionZoomWidth, ui->actionZoomPage,
          ui->actionDownload, ui->actionPrint, ui->actionPrintCurrentPage, ui->actionAddToFavourites,
          ui->actionAddThumbnailsToFavourites, ui->actionAddCurrentPageToFavourites,
          ui->actionRemoveCurrentPageFromFavourites, ui->actionInvert})
        m_documentActions->addAction(action);
}

void DocumentWidget::restorePanel()
{
    const auto settings = VellumoSettings::windowStore();
    m_splitterState = settings->value(QStringLiteral("Panels/Splitter State")).toByteArray();
    // The page takes what the window gains; on a first start the panel gets a
    // strip wide enough for two columns of thumbnails, not its (huge) hint.
    ui->splitter->setStretchFactor(0, 0);
    ui->splitter->setStretchFactor(1, 1);
    // On a first start the panel is at least wide enough for every tab's
    // title to read in full, without scroll arrows.
    if (!ui->splitter->restoreState(m_splitterState)) {
        const int panel = std::max(240, ui->tabWidget->tabBar()->sizeHint().width() + 12);
        ui->splitter->setSizes({panel, 1000 - panel});
    }
    const bool visible = settings->value(QStringLiteral("Panels/Visible"), true).toBool();
    ui->actionExpandLeft->setChecked(visible);
    ui->actionToggleSearchPanel->setChecked(visible);
    ui->tabWidget->setVisible(visible);
    ui->tabWidget->setCurrentIndex(settings->value(QStringLiteral("Panels/Current"), 1).toInt());
}

void DocumentWidget::savePanel() const
{
    const auto settings = VellumoSettings::windowStore();
    settings->setValue(QStringLiteral("Panels/Visible"), ui->actionExpandLeft->isChecked());
    settings->setValue(QStringLiteral("Panels/Current"), ui->tabWidget->currentIndex());
    settings->setValue(QStringLiteral("Panels/Splitter State"),
                      ui->tabWidget->isVisibleTo(this) ? ui->splitter->saveState() : m_splitterState);
}

// ---- status and title ------------------------------------------------------

void DocumentWidget::setWindowTitle(const QString &title)
{
    QWidget::setWindowTitle(title);
    Q_EMIT windowTitleChanged(title);
}

void DocumentWidget::setStatusMessage(const QString &text, int timeout)
{
    if (timeout == 0)
        m_statusMessage = text;
    Q_EMIT statusChanged(text, timeout);
}

void DocumentWidget::setStatusMessage(const QString &text) { setStatusMessage(text, 0); }
void DocumentWidget::setStatusMessage() { setStatusMessage(QString(), 0); }

void DocumentWidget::report(const QString &message, int type, int eventId, int category, const QByteArray &raw) const
{
    if (m_eventLog)
        m_eventLog->report(message, type, eventId, category, raw);
}

// ---- following the document ------------------------------------------------

void DocumentWidget::setControlsEnabled(bool enabled)
{
    m_documentActions->setEnabled(enabled);
    ui->editZoom->setEnabled(enabled);
    ui->widgetNavigator->setEnabled(enabled);
    ui->tabSearch->setEnabled(enabled);
    m_scaler->baseScaleActions()->setEnabled(enabled);
    // The fit actions belong to the scaler's exclusive group, not to the
    // document actions; without a document they do nothing either.
    ui->actionZoomWidth->setEnabled(enabled);
    ui->actionZoomPage->setEnabled(enabled);
    m_keys->setEnabled(enabled);
    m_readAloud->setDocumentOpen(enabled);
}

void DocumentWidget::setSpeechEngine(SpeechEngine *engine)
{
    SpeechEngine *old = m_readAloud->engine();
    m_readAloud->setEngine(engine);
    if (old && old->parent() == this && old != engine)
        old->deleteLater();
}

bool DocumentWidget::stopReadingAloud()
{
    return m_readAloud->stop();
}

void DocumentWidget::giveFocusToPage()
{
    ui->graphicsView->setFocus(Qt::OtherFocusReason);
}

QString DocumentWidget::serverName() const
{
    if (!m_connectionManager)
        return {};
    QSharedPointer<Connection> connection;
    if (m_document)
        connection = m_document->connection();
    else if (m_basket)
        connection = m_basket->connection();
    if (!connection)
        return {};
    const ServerConfiguration server = connection->configuration();
    return server.title().isEmpty() ? server.url().host() : server.title();
}

void DocumentWidget::resetView()
{
    setControlsEnabled(false);
    setWindowTitle(QString());
    // Nothing of the previous document may reach the new one's page: its
    // render in flight is dropped, its tiles and requests withdrawn.
    if (m_renderWatcher) {
        m_renderWatcher->disconnect(this);
        m_renderWatcher->deleteLater();
        m_renderWatcher.clear();
    }
    m_tiles->stop();
    m_nextPageTimer->stop();
    m_nextPage->clear();
    m_prefetcher.clear();
    m_wheelNotches.reset();
    m_scene->clear();
    m_navigator->reset();
    ui->editPagesCount->clear();
    m_progressMovie->stop();
    m_lastShownPage = 0;
    m_scene->setNotice(tr("No document is open"));
    m_readout->showNotice(m_scene->notice());
    // A render still running belongs to the document being replaced; its
    // image must not land on the new one's page of the same number.
    if (m_renderWatcher) {
        m_renderWatcher->disconnect(this);
        m_renderWatcher.clear();
    }
}

void DocumentWidget::handleDocumentState()
{
    const Document::State state = m_document ? m_document->state() : Document::Closed;
    setControlsEnabled(state == Document::Opened);
    m_scene->setOpened(state == Document::Opened);
    m_scene->setOpening(state == Document::Opening);
    if (state != Document::Closed)
        m_scene->setNotice(QString());

    switch (state) {
    case Document::Closed: {
        // The area says why it is empty rather than staying grey.
        const QSharedPointer<Connection> connection =
            m_document ? m_document->connection() : QSharedPointer<Connection>();
        const QString server = serverName();
        if (connection && !connection->isEstablished())
            m_scene->setNotice(server.isEmpty() ? tr("Not connected to the server")
                                                : tr("Not connected to the server %1").arg(server));
        else
            m_scene->setNotice(tr("No document is open"));
        m_readout->showNotice(m_scene->notice());
        // A document that closed before it opened takes its parameters along.
        m_openParameters.clear();
        m_document.reset();
        m_thumbnails->setDocument(m_document);
        m_search->setDocument(m_document);
        m_basketPanel->setDocument(m_document);
        m_prefetcher.setDocument(m_document);
        if (m_basket)
            m_basket->deleteLater();
        m_progressMovie->stop();
        break;
    }
    case Document::Opening:
        m_progressMovie->start();
        m_readout->showNotice(tr("Document is being opened..."));
        break;
    case Document::Opened: {
        m_progressMovie->stop();
        QTimer::singleShot(0, m_thumbnails, &ThumbnailPanel::queryVisibleThumbnails);
        const QString title = m_document->title().isEmpty() ? tr("No title") : m_document->title();
        const QString author = m_document->author().isEmpty() ? tr("No author") : m_document->author();
        setWindowTitle(QStringLiteral("%2 / %1").arg(author, title));
        m_navigator->setMax(int(m_document->pagesCount()));
        m_navigator->setCurrent(1);
        // A reader who uses only the keyboard starts reading at once.
        giveFocusToPage();
        m_scaler->setValue(1.0, false);
        ui->editPagesCount->setText(QString::number(m_document->pagesCount()));
        ui->actionPrint->setEnabled(m_document->printRight());
        // The command does nothing without the right; offering it would only
        // mislead.
        ui->actionPrintCurrentPage->setEnabled(m_document->printRight());
        ui->actionDownload->setEnabled(m_document->downloadRight());
        m_document->registerDocumentOpen(true);
        m_document->sendPagesSizesRequest();
        if (!m_openParameters.isEmpty())
            processOpenParams();
        // The rest before a page request is there for a reader flipping
        // through pages; the start page of a document just opened is wanted
        // at once.
        if (m_pageRequestTimer->isActive()) {
            m_pageRequestTimer->stop();
            queryPage();
        }
        break;
    }
    }
}

// ---- the page pipeline -----------------------------------------------------

bool DocumentWidget::isCurrentPageReadable() const
{
    return m_document && m_document->isPageReadable(m_navigator->current());
}

double DocumentWidget::renderDpi(int page, double wanted) const
{
    // Nothing is gained above a scan's own resolution but a longer render
    // and a larger image.
    const double native = PageRenderer::nativeResolution(m_document->page(quint32(page)));
    return native > 0 && wanted > native ? native : wanted;
}

double DocumentWidget::logicalDpi() const
{
    return ui->graphicsView->logicalDpiX();
}

void DocumentWidget::changePage()
{
    const int current = m_navigator->current();
    if (!m_document)
        return;
    m_thumbnails->setCurrentPage(current);
    m_search->clearSearchHighlight();
    m_wheelNotches.reset();
    // Tiles of the page left behind must not be asked for while the view
    // scrolls to the top of the new one.
    m_tiles->stop();
    m_prefetcher.pageChanged(current);

    const int count = int(m_document->pagesCount());
    if (!m_document->isPageReadable(current)) {
        report(QStringLiteral("Access to page %1 is denied").arg(current), EventLog::Warning, 101, 2);
        const int readable = std::min(m_document->readablePagesCount(), count);
        const QString range = readable > 0 ? tr("You may read pages 1 to %1.").arg(readable)
                                           : tr("No page of this document may be read.");
        m_scene->setAccessDeniedDetail(range);
        m_readout->showNotice(tr("Page %1 of %2, not readable. %3").arg(current).arg(count).arg(range));
        m_scene->setLoading(false);
        m_scene->showPage(false);
        m_thumbnails->model()->disableOverlay();
        ui->graphicsView->setDragMode(QGraphicsView::NoDrag);
        return;
    }

    m_thumbnails->model()->enableOverlay();
    // The sheet is drawn, not allocated: at 600 % a white A4 pixmap alone
    // would be 128 MB filled on this thread.
    const QSizeF points = m_document->pageSize(quint32(current));
    const qreal factor = m_scaler->value() * logicalDpi() / 72;
    m_scene->setPlaceholder(points.width() > 0 && points.height() > 0 && factor > 0 ? points * factor : QSizeF());
    m_scene->showPage(true);
    ui->graphicsView->setDragMode(QGraphicsView::ScrollHandDrag);
    scrollHome();
    m_search->requestSearchResultHighlight();
    updateScale();
    m_thumbnails->updateThumbnailRectangle();
    m_scene->setLoading(true);
    m_readout->showNotice(tr("Page %1 of %2, loading").arg(current).arg(count), true);
    if (m_document->hasPage(quint32(current))) {
        renderPageImage();
        return;
    }
    connect(m_document.data(), &Document::readyPage, this, &DocumentWidget::renderPageImage, Qt::UniqueConnection);
    // A prefetch of this page on its way arrives without it; one still
    // queued is promoted after the rest like any other page.
    m_pageRequestTimer->start();
}

void DocumentWidget::queryPage()
{
    if (m_document && isCurrentPageReadable())
        m_document->sendPageRequest(quint32(m_navigator->current()));
}

void DocumentWidget::renderPageImage()
{
    if (!isCurrentPageReadable())
        return;
    const int current = m_navigator->current();
    if (!m_document->hasPage(quint32(current)))
        return;
    disconnect(m_document.data(), &Document::readyPage, this, &DocumentWidget::renderPageImage);

    // The page's size is known now even when the size list has not come.
    const qreal scale = m_scaler->value();
    const qreal ratio = ui->graphicsView->devicePixelRatioF();
    const double wanted = scale * logicalDpi() * ratio;
    const double dpi = renderDpi(current, wanted);
    // Image pixels per logical pixel: the screen's, or fewer for a scan
    // shown beyond its own resolution, whose pixels the view enlarges.
    const qreal imageRatio = ratio * dpi / wanted;
    const bool inverted = ui->actionInvert->isChecked();
    // The page's own size as its PDF gives it decides between one image and
    // tiles; a page with no size is rendered whole, the renderer holding it
    // to the render cap.
    const QSizeF points = m_document->pageSize(quint32(current));
    const QSize pixels = RenderCap::pixelSize(points, dpi);
    m_scene->pageItem()->setPageSize(points * scale * logicalDpi() / 72);
    // The view is busy with this page: the next one waits until it has been
    // shown for a while.
    m_nextPageTimer->stop();
    if (TiledPageRenderer::needsTiles(pixels)) {
        // A whole picture of the next page made at another zoom is of no use.
        m_nextPage->clear();
        TiledPageRenderer::Settings settings;
        settings.page = current;
        settings.dpi = dpi;
        settings.ratio = imageRatio;
        settings.inverted = inverted;
        if (!m_tiles->isActive() || m_tiles->settings() != settings) {
            report(QStringLiteral("Rendering page %1 with scale %2%").arg(current).arg(scale * 100),
                   EventLog::Information, 2, 2);
            m_tiles->show(m_document->page(quint32(current)), settings, pixels);
        }
        m_search->scaleHighlightItemGroup(scale);
        m_scene->highlightGroup()->show();
        return;
    }
    m_tiles->stop();
    // The picture shown already holds every pixel this zoom could get (a
    // scan beyond its own resolution): it is scaled, not rendered again.
    PageItem *item = m_scene->pageItem();
    if (!item->pixmap().isNull() && item->pixmap().cacheKey() == m_shownImage.key && m_shownImage.page == current
        && m_shownImage.dpi == dpi && m_shownImage.inverted == inverted
        && !(m_renderWatcher && !m_renderWatcher->isFinished())) {
        item->setImageFinal(dpi < wanted);
        m_search->scaleHighlightItemGroup(scale);
        m_scene->highlightGroup()->show();
        pageDisplayed();
        return;
    }
    // One image at a time: a render for an older page or scale runs to its
    // end and is then redone in displayPageImage.
    if (m_renderWatcher && !m_renderWatcher->isFinished())
        return;

    report(QStringLiteral("Rendering page %1 with scale %2%").arg(current).arg(scale * 100), EventLog::Information,
           2, 2);
    // The page rendered ahead while the reader read the one before.
    QImage ahead = m_nextPage->take({current, dpi, inverted});
    if (!ahead.isNull()) {
        showPageImage(std::move(ahead), dpi, wanted, ratio, inverted);
        return;
    }
    auto *watcher = new QFutureWatcher<QImage>(this);
    m_renderWatcher = watcher;
    watcher->setProperty("page", current);
    watcher->setProperty("scale", scale);
    watcher->setProperty("ratio", ratio);
    watcher->setProperty("inverted", inverted);
    watcher->setProperty("dpi", dpi);
    connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    connect(m_document.data(), &Document::closed, watcher, &QObject::deleteLater);
    connect(watcher, &QFutureWatcherBase::finished, this, &DocumentWidget::displayPageImage);
    // Rendered at the screen's own pixel density so the page stays sharp;
    // the scene keeps measuring in logical pixels. The worker inverts and
    // hands over the screen's format, so this thread only takes the image;
    // the page view goes ahead of thumbnails in the pool.
    watcher->setFuture(QtConcurrent::task(&PageRenderer::renderArea)
                           .withArguments(m_document->page(quint32(current)), dpi, QRect(), inverted)
                           .withPriority(TiledPageRenderer::WholePagePriority)
                           .onThreadPool(*QThreadPool::globalInstance())
                           .spawn());
}

void DocumentWidget::displayPageImage()
{
    if (!isCurrentPageReadable() || !m_renderWatcher)
        return;
    QFutureWatcher<QImage> *watcher = m_renderWatcher;
    // A render of the previous document (its watcher dies with it) or of a
    // page, scale, screen or colour left behind is redone, not shown; one
    // of a scan at its own resolution serves every zoom beyond it.
    const int current = m_navigator->current();
    const double wanted = m_scaler->value() * logicalDpi() * ui->graphicsView->devicePixelRatioF();
    const double dpi = watcher->property("dpi").toDouble();
    const bool sameScale = watcher->property("scale").toReal() == m_scaler->value()
        && watcher->property("ratio").toReal() == ui->graphicsView->devicePixelRatioF();
    if (watcher->property("page").toInt() != current || (!sameScale && renderDpi(current, wanted) != dpi)
        || watcher->property("inverted").toBool() != ui->actionInvert->isChecked() || m_tiles->isActive()) {
        m_renderWatcher.clear();
        renderPageImage();
        return;
    }
    showPageImage(watcher->result(), dpi, wanted, watcher->property("ratio").toReal(),
                  watcher->property("inverted").toBool());
}

void DocumentWidget::showPageImage(QImage image, double dpi, double wanted, qreal ratio, bool inverted)
{
    if (image.isNull()) {
        // Bytes that are no page, or a page the renderer could not make
        // within its cap: the reader sees that, not an empty sheet.
        m_scene->pageItem()->showUnavailable(tr("This page cannot be shown."));
        m_shownImage = {};
    } else {
        image.setDevicePixelRatio(ratio * dpi / wanted);
        m_scene->pageItem()->setPageImage(std::move(image));
        m_scene->pageItem()->setImageFinal(dpi < wanted);
        m_shownImage = {m_scene->pageItem()->pixmap().cacheKey(), m_navigator->current(), dpi, inverted};
    }
    m_search->scaleHighlightItemGroup(m_scaler->value());
    m_scene->highlightGroup()->show();
    pageDisplayed();
}

int DocumentWidget::pageAhead() const
{
    if (!m_document || m_lastShownPage != m_navigator->current())
        return 0;
    // On in the reading direction, or back from the end it reached.
    const int current = m_navigator->current();
    const int count = int(m_document->pagesCount());
    for (int page : {current + m_prefetcher.direction(), current - m_prefetcher.direction()})
        if (page >= 1 && page <= count && m_document->isPageReadable(page))
            return page;
    return 0;
}

void DocumentWidget::prepareNextPage()
{
    // Only behind a page shown whole: at a zoom that needs tiles a whole
    // picture of the next page would be hundreds of megabytes.
    const int page = pageAhead();
    if (page == 0 || m_tiles->isActive() || !m_document->hasPage(quint32(page)) || m_scaleTimer->isActive()
        || (m_renderWatcher && !m_renderWatcher->isFinished()))
        return;
    const double wanted = m_scaler->value() * logicalDpi() * ui->graphicsView->devicePixelRatioF();
    const NextPageRenderer::Key key{page, renderDpi(page, wanted), ui->actionInvert->isChecked()};
    if (TiledPageRenderer::needsTiles(RenderCap::pixelSize(m_document->pageSize(quint32(page)), key.dpi)))
        return;
    m_nextPage->prepare(key, m_document->page(quint32(page)));
}

void DocumentWidget::showTiledPage()
{
    if (isCurrentPageReadable() && m_tiles->settings().page == m_navigator->current())
        pageDisplayed();
}

void DocumentWidget::pageDisplayed()
{
    const int current = m_navigator->current();
    // Only a page the reader actually sees makes its neighbours worth
    // fetching: flipping quickly past held pages fetches nothing more.
    m_prefetcher.pageShown(current);
    m_scene->setLoading(false);
    m_readout->showPage(m_document.data(), current, int(m_document->pagesCount()));
    m_search->pageShown(current);
    if (current != m_lastShownPage) {
        m_document->registerPageView(current);
        m_lastShownPage = current;
    }
    m_nextPageTimer->start();
    Q_EMIT pageShown(current);
}

void DocumentWidget::updateSceneRect()
{
    m_scene->updateSceneRect();
}

void DocumentWidget::updateProgressPixmap()
{
    m_scene->progressItem()->setPixmap(m_progressMovie->currentPixmap());
}

void DocumentWidget::updateScale()
{
    if (!m_document)
        return;
    PageScene::Fit fit;
    if (ui->actionZoomWidth->isChecked())
        fit = PageScene::FitWidth;
    else if (ui->actionZoomPage->isChecked())
        fit = PageScene::FitPage;
    else
        return;
    // The page is drawn at the logical resolution, so its extent on screen
    // is measured at that resolution too.
    const QSizeF points = m_document->pageSize(quint32(m_navigator->current()));
    const qreal scale = m_scene->fitScale(ui->graphicsView, points * logicalDpi() / 72, fit);
    if (scale > 0)
        m_scaler->setValue(scale, true);
}

void DocumentWidget::rotateLeft()
{
    report(QStringLiteral("Rotated counterclockwise"), EventLog::Information, 11, 2);
    m_scene->rotatePage(-90);
    updateScale();
    m_tiles->updateVisible();
}

void DocumentWidget::rotateRight()
{
    report(QStringLiteral("Rotated clockwise"), EventLog::Information, 11, 2);
    m_scene->rotatePage(90);
    updateScale();
    m_tiles->updateVisible();
}

void DocumentWidget::invert()
{
    report(QStringLiteral("Inverted"), EventLog::Information, 13, 2);
    // Rendered again, inverted by the worker; the page shown stays until
    // then.
    renderPageImage();
}

void DocumentWidget::scrollHome()
{
    ui->graphicsView->verticalScrollBar()->setValue(ui->graphicsView->verticalScrollBar()->minimum());
}

void DocumentWidget::scrollEnd()
{
    ui->graphicsView->verticalScrollBar()->setValue(ui->graphicsView->verticalScrollBar()->maximum());
}

void DocumentWidget::showPageContextMenu(const QPoint &pos)
{
    if (!m_document)
        return;
    QMenu menu(this);
    menu.addActions({ui->actionMoveFirst, ui->actionMovePrev, ui->actionMoveNext, ui->actionMoveLast});
    menu.addSeparator();
    if (isCurrentPageReadable()) {
        QMenu *scale = menu.addMenu(tr("Scale"));
        scale->addActions({ui->actionZoomIn, ui->actionZoomOut});
        scale->addSeparator();
        scale->addActions({ui->actionZoomWidth, ui->actionZoomPage});
        scale->addSeparator();
        scale->addActions(m_scaler->baseScaleActions()->actions());
        menu.addSeparator();
        menu.addActions({ui->actionRotateLeft, ui->actionInvert, ui->actionRotateRight});
        menu.addSeparator();
        const bool held = m_document->favourites().contains(QString::number(m_navigator->current()));
        menu.addAction(held ? ui->actionRemoveCurrentPageFromFavourites : ui->actionAddCurrentPageToFavourites);
        menu.addAction(ui->actionPrintCurrentPage);
    }
    menu.exec(ui->graphicsView->mapToGlobal(pos));
}

// ---- events ----------------------------------------------------------------

bool DocumentWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_document)
        return QWidget::eventFilter(watched, event);
    if (watched == ui->graphicsView->viewport())
        return viewportEvent(event) || QWidget::eventFilter(watched, event);
    // Enter on the keypad confirms like Return.
    if (watched == ui->editZoom && event->type() == QEvent::KeyPress
        && (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return
            || static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter)) {
        bool ok = false;
        const double percent = ui->editZoom->currentText().trimmed().remove(QLatin1Char('%')).toDouble(&ok);
        if (ok && std::isfinite(percent) && percent > 0)
            m_scaler->setValue(percent / 100, false);
        // The value is applied; the keys go back to the page.
        giveFocusToPage();
    }
    return QWidget::eventFilter(watched, event);
}

// True when the event was used up here.
bool DocumentWidget::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (ui->actionZoomWidth->isChecked() || ui->actionZoomPage->isChecked())
            m_scaleTimer->start();
        QTimer::singleShot(0, m_tiles, &TiledPageRenderer::updateVisible);
        return false;
    }
    if (event->type() != QEvent::Wheel)
        return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    const QScrollBar *bar = ui->graphicsView->verticalScrollBar();
    if (wheel->modifiers() & Qt::ControlModifier) {
        // One zoom step per notch, however many events a swipe sends.
        const int notches = m_wheelNotches.add(wheel);
        for (int i = 0; i < std::abs(notches); ++i)
            QTimer::singleShot(0, m_scaler, notches > 0 ? &Scaler::increase : &Scaler::decrease);
        return true;
    }
    const int delta = wheel->angleDelta().y();
    const bool atTop = delta > 0 && bar->value() == bar->minimum() && !m_navigator->isFirst();
    const bool atBottom = delta < 0 && bar->value() == bar->maximum();
    if (!atTop && !atBottom) {
        // Scrolling within the page starts the count afresh.
        m_wheelNotches.reset();
        return false;
    }
    const int notches = m_wheelNotches.add(wheel);
    if (notches == 0)
        return true;
    if (notches > 0) {
        m_navigator->movePrev();
        // Once now and once after the new page's layout has settled, so the
        // previous page opens at its bottom.
        scrollEnd();
        QTimer::singleShot(0, this, &DocumentWidget::scrollEnd);
    } else {
        m_navigator->moveNext();
    }
    return true;
}

// ---- opening documents -----------------------------------------------------

void DocumentWidget::showCritical(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, this);
    // File names and refusals are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    Prompter::instance()->exec(box);
}

QString DocumentWidget::refusalReason(int refusal)
{
    switch (refusal) {
    case LaunchFile::DocumentType:
        return QStringLiteral("it declares a document type");
    case LaunchFile::TooDeep:
        return QStringLiteral("its elements are nested too deep");
    case LaunchFile::TooManyPrintPages:
        return QStringLiteral("it names more than %1 pages to print").arg(LaunchFile::MaxPrintPages);
    default:
        return QString();
    }
}

QString DocumentWidget::refusalText(int refusal, const QString &filename)
{
    // A portal never writes these; a crafted file might, to make the viewer
    // expand entities or walk deep trees until memory runs out.
    switch (refusal) {
    case LaunchFile::DocumentType:
        return tr("File '%1' is not a valid vmo-file: it declares a document type with entities or an external "
                  "definition, which a vmo-file never has.")
            .arg(filename);
    case LaunchFile::TooDeep:
        return tr("File '%1' is not a valid vmo-file: its elements are nested deeper than a vmo-file's.")
            .arg(filename);
    case LaunchFile::TooManyPrintPages:
        return tr("File '%1' asks to print more than %2 pages, more than a vmo-file may.")
            .arg(filename, QLocale().toString(LaunchFile::MaxPrintPages));
    default:
        return tr("File is not a valid vmo-file");
    }
}

void DocumentWidget::openFile(const QString &filename)
{
    const LaunchFile launchFile = LaunchFile::read(filename);
    if (launchFile.status() == LaunchFile::TooLarge) {
        report(QStringLiteral("Refused %1: larger than a vmo-file can be").arg(filename), EventLog::Error, 2, 1);
        showCritical(tr("Open error"), tr("File '%1' is too large to be a vmo-file").arg(filename));
        return;
    }
    if (launchFile.status() == LaunchFile::CannotOpen) {
        report(QStringLiteral("Can't open %1").arg(filename), EventLog::Error, 2, 1);
        showCritical(tr("Open error"), tr("Can't open file '%1'").arg(filename));
        return;
    }
    // The reader's password never reaches the log.
    report(filename, EventLog::Information, 2, 1, launchFile.maskedBytes());
    if (launchFile.status() == LaunchFile::NoXml) {
        report(QStringLiteral("No xml content in %1").arg(filename), EventLog::Error, 2, 1);
        showCritical(tr("Format error"), tr("File is not a valid vmo-file"));
        return;
    }
    if (launchFile.status() == LaunchFile::Refused) {
        report(QStringLiteral("Refused %1: %2").arg(filename, refusalReason(launchFile.refusal())), EventLog::Error,
               2, 1);
        showCritical(tr("Format error"), refusalText(launchFile.refusal(), filename));
        return;
    }
    openDocument(launchFile.url(), launchFile.openParameters());
}

void DocumentWidget::openDocument(const QUrl &url)
{
    openDocument(url, QVariantMap());
}

void DocumentWidget::openDocument(const QUrl &url, const QVariantMap &parameters)
{
    // Parameters belong to this one document: what an earlier open left
    // behind (its server not chosen, its document replaced or failed) must
    // never act on this one, a basket least of all.
    m_openParameters = parameters;
    report(LaunchFile::loggable(url), EventLog::Information, 2, 1);
    if (url.isEmpty()) {
        m_openParameters.clear();
        return;
    }
    QSharedPointer<Connection> connection;
    if (m_document)
        connection = m_document->connection();
    else if (m_basket)
        connection = m_basket->connection();
    // A bare path opens another document on the server already in use.
    if (!url.authority().isEmpty() || !connection)
        connection = connectionForUrl(url);
    if (!connection) {
        m_openParameters.clear();
        return;
    }
    setDocument(connection, url);
}

void DocumentWidget::setDocument(const QSharedPointer<Connection> &connection, const QUrl &url)
{
    if (m_document)
        m_document->disconnect(this);
    resetView();
    m_document = QSharedPointer<Document>(new Document(connection, url), &QObject::deleteLater);
    if (m_settings) {
        m_document->setPageCacheLimit(m_settings->pageCacheSize());
        m_thumbnails->model()->setCacheLimit(m_settings->thumbnailCacheSize());
    }
    m_thumbnails->setDocument(m_document);
    m_search->setDocument(m_document);
    m_basketPanel->setDocument(m_document);
    m_prefetcher.setDocument(m_document);
    Document *document = m_document.data();
    connect(document, &Document::stateChanged, this, &DocumentWidget::handleDocumentState);
    connect(document, &Document::readyPage, this, [this](int page) {
        if (page == pageAhead() && !m_nextPageTimer->isActive())
            prepareNextPage();
    });
    if (m_errorSink)
        connect(document, SIGNAL(error(QString)), m_errorSink, SLOT(showError(QString)), Qt::QueuedConnection);
    if (m_basket)
        connect(document, &Document::favouritesChanged, m_basket.data(), &Basket::refresh);
    connect(document, &Document::contentsSaved, this, [this](const QString &filename) {
        setStatusMessage(tr("The document has been saved to %1").arg(QDir::toNativeSeparators(filename)), 5000);
    });
    followReconnection(connection.data(), document);
    document->open();
}

void DocumentWidget::followReconnection(Connection *connection, Document *document)
{
    if (!connection)
        return;
    // The page the reader waits for says why it does not come, counting
    // down to the next attempt (File > Try now starts it at once).
    new ReconnectCountdown(connection, [this](qint64 seconds) {
        m_scene->setLoadingText(tr("The server does not answer. Trying again in %1 s…").arg(seconds));
    }, document);
    connect(connection->establishedState(), &QState::entered, document,
            [this] { m_scene->setLoadingText(QString()); });
}

QSharedPointer<Connection> DocumentWidget::connectionForUrl(const QUrl &url)
{
    if (!m_connectionManager || !m_settings)
        return {};
    ServerConfiguration configuration;
    if (!ServerChooser::choose(url, m_settings->servers(), this, &configuration))
        return {};
    QSharedPointer<Connection> connection = m_connectionManager->connection(configuration);
    m_basketPanel->setupBasketActions();
    replaceBasket(connection);
    return connection;
}

void DocumentWidget::replaceBasket(const QSharedPointer<Connection> &connection)
{
    if (m_basket) {
        m_basket->disconnect(this);
        m_basket->deleteLater();
    }
    m_basket = new Basket(connection, this);
    m_basketPanel->setBasket(m_basket);
    if (m_errorSink)
        connect(m_basket.data(), SIGNAL(error(QString)), m_errorSink, SLOT(showError(QString)), Qt::QueuedConnection);
    // With basket pages to add, the basket refreshes once the server has
    // taken them.
    if (!m_openParameters.contains(QStringLiteral("basket_pages")))
        QTimer::singleShot(0, m_basket.data(), &Basket::refresh);
}

void DocumentWidget::processOpenParams()
{
    if (!m_document)
        return;
    const QVariantMap parameters = m_openParameters;
    if (parameters.contains(QStringLiteral("start_page")))
        m_navigator->setCurrent(parameters.value(QStringLiteral("start_page"), 1).toInt());
    if (parameters.contains(QStringLiteral("search_words"))) {
        ui->lineEditSearch->setText(parameters.value(QStringLiteral("search_words")).toString());
        ui->pushButtonSearch->click();
    }
    if (parameters.contains(QStringLiteral("basket_pages"))) {
        QSet<int> pages;
        for (const QString &entry : parameters.value(QStringLiteral("basket_pages")).toStringList()) {
            const int page = validPageNumber(entry);
            if (page > 0 && m_document->isPageReadable(page))
                pages.insert(page);
        }
        report(QStringLiteral("Adding %1 pages from vmo-file to the basket").arg(pages.size()),
               EventLog::Information, 3, 2);
        m_document->replaceFavourites(pages);
    }
    // Cleared even when no print target was chosen: what is left would act
    // on the next document opened (its basket replaced by these pages).
    QStringList printPages;
    for (const QString &entry : parameters.value(QStringLiteral("print_pages")).toStringList()) {
        if (validPageNumber(entry) > 0)
            printPages.append(entry.trimmed());
    }
    m_openParameters.clear();
    if (parameters.contains(QStringLiteral("print_pages")) && m_document->printRight())
        m_printCommands->printLaunchFilePages(m_document, printPages);
}

// ---- left panel ------------------------------------------------------------

void DocumentWidget::toggleLeftPanel(bool visible)
{
    if (!visible && ui->tabWidget->isVisible())
        m_splitterState = ui->splitter->saveState();
    ui->tabWidget->setVisible(visible);
}

void DocumentWidget::deselectCurrentPageEdit()
{
    ui->editCurrentPage->deselect();
}

void DocumentWidget::navigateThroughLineEdit()
{
    report(QStringLiteral("Navigating through edit to %1 page").arg(ui->editCurrentPage->text()),
           EventLog::Information, 2, 2);
    m_navigator->setCurrent(int(ui->editCurrentPage->text().toUInt()));
}
