#pragma once
// Turns what the reader opens (a launch file, an address) into a document
// to open on a server's connection: reads and checks the launch file,
// tells the reader why one is refused, and lets the reader choose among
// the configured servers. The viewer opens the document it hands over.

#include "document/openparameters.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QUrl>

class Connection;
class ConnectionManager;
class Document;
class QWidget;
class VellumoSettings;
namespace Diagnostics {
class EventLog;
}

class DocumentOpener : public QObject
{
    Q_OBJECT
public:
    // Questions and refusals are shown over dialogParent, which is not owned.
    explicit DocumentOpener(QWidget *dialogParent, QObject *parent = nullptr);

    // None is owned.
    void setServices(ConnectionManager *connectionManager, VellumoSettings *settings,
                     Diagnostics::EventLog *eventLog);

    // A launch file: opened when it is sound, else the reader is told why
    // and the event log says so. current is the connection in use; a bare
    // document path opens on it.
    void openFile(const QString &filename, const QSharedPointer<Connection> &current);
    // A document address with what to do once it is open.
    void openUrl(const QUrl &url, const OpenParameters &parameters, const QSharedPointer<Connection> &current);
    // The connection of the configured server url belongs to, chosen by the
    // reader when several match; null when none was chosen.
    QSharedPointer<Connection> connectionFor(const QUrl &url, bool basketPagesFollow = false);

    // What a launch file's parameters ask of the open document, checked
    // against it: basket pages the reader may read, and page entries that
    // are whole numbers from 1 on for printing (the print command leaves
    // out those the reader may not read, and says so).
    struct Steps {
        int startPage = 0;
        std::optional<QString> searchWords;
        std::optional<QSet<int>> basketPages;
        std::optional<QStringList> printPages;
    };
    static Steps stepsFor(const OpenParameters &parameters, const Document &document);

Q_SIGNALS:
    // The reader's server is (again) this one; basketPagesFollow when the
    // document about to open adds pages to the basket.
    void serverChosen(const QSharedPointer<Connection> &connection, bool basketPagesFollow);
    void openRequested(const QSharedPointer<Connection> &connection, const QUrl &url,
                       const OpenParameters &parameters);

private:
    void report(const QString &message, int type, int eventId, int category, const QByteArray &raw = {}) const;
    void showCritical(const QString &title, const QString &text);
    // Why a launch file was refused: for the event log, and for the reader.
    static QString refusalReason(int refusal);
    static QString refusalText(int refusal, const QString &filename);

    QWidget *m_dialogParent;
    ConnectionManager *m_connectionManager = nullptr;
    VellumoSettings *m_settings = nullptr;
    QPointer<Diagnostics::EventLog> m_eventLog;
};
