#pragma once
// The document viewer: shows one page of the open document at a time with
// navigation, zoom, fitting, rotation and inversion, hosts the left panel,
// and opens documents from launch files and addresses.

#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QSharedPointer>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include "diagnostics/eventlog.h"
#include "document/document.h"
#include "ui/pageprefetcher.h"
#include "ui/wheelnotches.h"

class Basket;
class BasketPanel;
class Connection;
class ConnectionManager;
class DocumentCommands;
class Navigator;
class NextPageRenderer;
class PageReadout;
class PageScene;
class PageViewKeys;
class PrintCommands;
class QActionGroup;
class ReadAloud;
class SpeechEngine;
class QMovie;
class QTimer;
class Scaler;
class SearchPanel;
class ThumbnailPanel;
class TiledPageRenderer;
class VellumoSettings;
namespace Ui {
class DocumentWidgetClass;
}

class DocumentWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString statusMessage READ statusMessage)

public:
    explicit DocumentWidget(QWidget *parent = nullptr);
    ~DocumentWidget() override;

    // What the viewer reaches above itself: the server connections, the
    // configured servers, the event log, and the object whose
    // showError(QString) slot shows errors to the reader. None is owned.
    void setServices(ConnectionManager *connectionManager, VellumoSettings *settings,
                     Diagnostics::EventLog *eventLog, QObject *errorSink);

    QSharedPointer<Document> document() const { return m_document; }
    // The reader's basket on the server in use; null before a server is chosen.
    Basket *basket() const;
    QString statusMessage() const { return m_statusMessage; }
    // The print commands and the print queue they fill.
    PrintCommands *printCommands() const { return m_printCommands; }
    // What the page view says to assistive technology and reads aloud.
    PageReadout *pageReadout() const { return m_readout; }
    // Reading aloud speaks through this engine; the system's unless tests
    // hand in another. Not owned when it has a parent of its own.
    void setSpeechEngine(SpeechEngine *engine);
    // True when reading aloud was going on (and is stopped now).
    bool stopReadingAloud();

Q_SIGNALS:
    void windowTitleChanged(const QString &newTitle);
    void statusChanged(const QString &text, int timeout);
    // The page's image, or every tile of it the view shows, is on screen.
    void pageShown(int pageNumber);

public Q_SLOTS:
    void openDocument(const QUrl &url);
    void openFile(const QString &filename);
    void setWindowTitle(const QString &title);
    void setStatusMessage(const QString &text, int timeout);
    void setStatusMessage(const QString &text);
    void setStatusMessage();

protected Q_SLOTS:
    void handleDocumentState();
    void setControlsEnabled(bool enabled);
    void showPageContextMenu(const QPoint &pos);
    void updateScale();
    void updateSceneRect();
    void updateProgressPixmap();
    void queryPage();
    void renderPageImage();
    void displayPageImage();
    void rotateLeft();
    void rotateRight();
    void invert();
    void changePage();
    void scrollHome();
    void scrollEnd();
    void processOpenParams();
    void showTiledPage();

    // Left panel; its tabs are driven by the thumbnail, search and basket
    // panels.
    void toggleLeftPanel(bool visible);
    void deselectCurrentPageEdit();
    void navigateThroughLineEdit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildActions();
    void restorePanel();
    void savePanel() const;
    void resetView();
    void openDocument(const QUrl &url, const QVariantMap &parameters);
    void setDocument(const QSharedPointer<Connection> &connection, const QUrl &url);
    void followReconnection(Connection *connection, Document *document);
    QSharedPointer<Connection> connectionForUrl(const QUrl &url);
    void replaceBasket(const QSharedPointer<Connection> &connection);
    bool isCurrentPageReadable() const;
    void report(const QString &message, int type, int eventId, int category, const QByteArray &raw = {}) const;
    void showCritical(const QString &title, const QString &text);
    // Why a launch file was refused: for the event log, and for the reader.
    static QString refusalReason(int refusal);
    static QString refusalText(int refusal, const QString &filename);
    double logicalDpi() const;
    // The resolution page is rendered at for wanted: held to a scanned
    // page's own.
    double renderDpi(int page, double wanted) const;
    bool viewportEvent(QEvent *event);
    void pageDisplayed();
    // Shows a finished render of the page on screen made at dpi for a view
    // wanting wanted at the screen's ratio.
    void showPageImage(QImage image, double dpi, double wanted, qreal ratio, bool inverted);
    // Starts rendering the page the reader will most likely turn to next,
    // once the page on screen has been shown whole for a moment and the
    // next one is held.
    void prepareNextPage();
    // The page the reader will most likely turn to next; 0 while the
    // current page is not shown yet, or when there is none to read.
    int pageAhead() const;
    void giveFocusToPage();
    QString serverName() const;

    Ui::DocumentWidgetClass *ui;
    QPointer<Basket> m_basket;
    QSharedPointer<Document> m_document;
    QVariantMap m_openParameters;
    PageScene *m_scene;
    QTimer *m_scaleTimer;
    QTimer *m_pageRequestTimer;
    Navigator *m_navigator;
    Scaler *m_scaler;
    QMovie *m_progressMovie;
    ThumbnailPanel *m_thumbnails = nullptr;
    SearchPanel *m_search = nullptr;
    BasketPanel *m_basketPanel = nullptr;
    DocumentCommands *m_commands = nullptr;
    PrintCommands *m_printCommands = nullptr;
    QString m_statusMessage;
    int m_lastShownPage = 0;
    QActionGroup *m_documentActions;
    QByteArray m_splitterState;
    QPointer<QFutureWatcher<QImage>> m_renderWatcher;
    // What the page item's whole-page picture is, to tell when a zoom can
    // keep it.
    struct ShownImage {
        qint64 key = 0;
        int page = 0;
        double dpi = 0;
        bool inverted = false;
    } m_shownImage;
    TiledPageRenderer *m_tiles = nullptr;
    NextPageRenderer *m_nextPage = nullptr;
    QTimer *m_nextPageTimer = nullptr;
    PagePrefetcher m_prefetcher;
    WheelNotches m_wheelNotches;
    PageViewKeys *m_keys = nullptr;
    PageReadout *m_readout = nullptr;
    ReadAloud *m_readAloud = nullptr;

    ConnectionManager *m_connectionManager = nullptr;
    VellumoSettings *m_settings = nullptr;
    QPointer<Diagnostics::EventLog> m_eventLog;
    QPointer<QObject> m_errorSink;
};
