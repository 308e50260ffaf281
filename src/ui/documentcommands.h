#pragma once
// The viewer's commands that do not print: choosing pages for the basket,
// adding and removing the current or selected pages, ordering and deleting
// the checked basket pages, and downloading the whole document. Each command
// reports to the event log and to the viewer's status line.

#include <QMessageBox>
#include <QObject>
#include <QPointer>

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
    // A message box with an empty title, parented to the viewer; returns the
    // button chosen.
    int ask(QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) const;

    DocumentWidget *m_viewer;
    Navigator *m_navigator;
    QPointer<QAbstractItemView> m_thumbnails;
    QPointer<Diagnostics::EventLog> m_eventLog;
};
