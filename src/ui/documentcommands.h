#pragma once
// The viewer's commands that do not print: choosing pages for the basket,
// adding and removing the current or selected pages, ordering and deleting
// the checked basket pages, and downloading the whole document. Each command
// reports to the event log and to the viewer's status line.

#include <QMessageBox>
#include <QObject>
#include <QPointer>

class Document;
class DocumentWidget;
class Navigator;
class QAbstractItemView;
namespace Diagnostics {
class EventLog;
}

class DocumentCommands : public QObject
{
    Q_OBJECT

public:
    // The viewer is the parent; the navigator gives the current page and the
    // thumbnails view the selected pages. None is owned.
    DocumentCommands(DocumentWidget *viewer, Navigator *navigator, QAbstractItemView *thumbnails);

    void setEventLog(Diagnostics::EventLog *eventLog);

    // A message box with an empty title; returns the button chosen.
    static int ask(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                   QMessageBox::StandardButtons buttons,
                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    // The readable pages among the rows selected in a thumbnails view, in
    // page order; *refused tells whether a selected page was not readable.
    // The file a download suggests: "<title>.pdf" in the reader's
    // Documents folder. The title is the server's text: path separators and
    // control characters become "_", leading dots go, an empty title reads
    // "document".
    static QString suggestedDownloadName(const QString &title);
    static QList<int> selectedReadablePages(const QAbstractItemView *thumbnails, const Document &document,
                                            bool *refused);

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
    int ask(QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) const;

    DocumentWidget *m_viewer;
    Navigator *m_navigator;
    QPointer<QAbstractItemView> m_thumbnails;
    QPointer<Diagnostics::EventLog> m_eventLog;
};
