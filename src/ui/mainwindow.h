#pragma once
// The program's only top-level window: hosts the document viewer, places its
// actions in the menus and tool bar, shows status, progress and one status
// widget per server connection, and guards the way into the settings.

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class QDialog;
class QProgressBar;
class QShortcut;
class Connection;
class ConnectionManager;
class DocumentWidget;
class VellumoSettings;
namespace Diagnostics { class EventLog; }
namespace Ui { class MainWindowClass; }

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // What the window and its viewer need from the application; the
    // application object itself receives the help and error requests.
    struct Services {
        VellumoSettings *settings = nullptr;
        ConnectionManager *connectionManager = nullptr;
        Diagnostics::EventLog *eventLog = nullptr;
        QObject *application = nullptr;
    };

    explicit MainWindow(const Services &services, QWidget *parent = nullptr);
    ~MainWindow() override;

    DocumentWidget *documentWidget() const;

    // Builds the dialog behind the Settings action; the window uses the
    // settings dialog itself whenever it has a settings store, tests put
    // their own in. Without a factory the Settings action stays disabled.
    using DialogFactory = std::function<QDialog *(QWidget *parent)>;
    void setSettingsDialogFactory(const DialogFactory &factory);

public Q_SLOTS:
    void showSettingsDialog();
    void toggleFullScreen(bool fullscreen);
    void openDocument();
    void openFile(const QString &fileName);
    void setDocumentInfo(const QString &text);
    void addConnectionStatusWidget(Connection *connection);
    void showProgress(int done, int total);
    // Escape: stops reading aloud first, then leaves fullscreen.
    void escape();
    // Every connection waiting for its next attempt tries at once.
    void tryConnectingNow();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void placeViewerActions();
    void layFocusChain();
    void followDocumentProgress();
    void restoreWindowState();
    void saveWindowState();
    void updateTryNow();

    Services m_services;
    QAction *m_tryNow;
    QList<QPointer<Connection>> m_connections;
    QProgressBar *m_progressBar;
    std::unique_ptr<Ui::MainWindowClass> ui;
    DialogFactory m_settingsDialogFactory;
    QShortcut *m_escape;
};
