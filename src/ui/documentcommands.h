#pragma once
// The viewer's commands that do not print: choosing pages for the basket,
// adding and removing the current or selected pages, ordering and deleting
// the checked basket pages, and downloading the whole document. Each command
// reports to the event log and, by a signal, to the viewer's status line.

#include <QObject>
#include <QPointer>

class CommandContext;
class Navigator;
class QAbstractItemView;
namespace Diagnostics {
class EventLog;
}

class DocumentCommands : public QObject
{
    Q_OBJECT

public:
    // The context gives the document, the basket and the dialogs' parent;
    // the navigator the current page and the thumbnails view the selected
    // pages. None is owned.
    DocumentCommands(CommandContext *context, Navigator *navigator, QAbstractItemView *thumbnails,
                     QObject *parent = nullptr);

    void setEventLog(Diagnostics::EventLog *eventLog);

    // The file a download suggests: "<title>.pdf" in the reader's
    // Documents folder. The title is the server's text: path separators and
    // control characters become "_", leading dots go, an empty title reads
    // "document".
    static QString suggestedDownloadName(const QString &title);

Q_SIGNALS:
    // For the status line; a timeout of 0 keeps it.
    void statusMessage(const QString &text, int timeout);

public Q_SLOTS:
    void download();
    void addToFavourites();
    void addSelectedThumbnailsToFavourites();
    void addCurrentPageToFavourites();
    void removeCurrentPageFromFavourites();
    void orderBasket();
    void deleteBasket();

private:
    void report(const QString &message, int eventId, int category) const;
    CommandContext *m_context;
    Navigator *m_navigator;
    QPointer<QAbstractItemView> m_thumbnails;
    QPointer<Diagnostics::EventLog> m_eventLog;
};
