#pragma once
// The viewer's page-thumbnail tab: asks the server in the background only
// for the pages whose thumbnails are on screen once scrolling has rested,
// withdraws them when they scroll away, outlines the part of the page the
// page view shows, and navigates on a click.

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>

#include "diagnostics/eventlog.h"

class Document;
class Navigator;
class QPoint;
class QTimer;
class ThumbnailModel;
namespace Ui {
class DocumentWidgetClass;
}

class ThumbnailPanel : public QObject
{
    Q_OBJECT

public:
    // Wires the thumbnails list and the page view's scroll bars of the form.
    ThumbnailPanel(Ui::DocumentWidgetClass *ui, Navigator *navigator, QObject *parent);

    void setEventLog(Diagnostics::EventLog *eventLog) { m_eventLog = eventLog; }
    void setDocument(const QSharedPointer<Document> &document);
    ThumbnailModel *model() const { return m_model; }
    // The thumbnail of the page shown is scrolled to, and becomes the list's
    // current item when the list has (or gets) the keyboard focus; the
    // reader's selection stays as it is.
    void setCurrentPage(int page);
    // Until released, thumbnails neither render nor have their pages
    // fetched: a document just opened shows its page first. A new document
    // releases.
    void hold();
    void release();
    bool isHeld() const { return m_held; }

public Q_SLOTS:
    void queryVisibleThumbnails();
    void updateThumbnailRectangle();
    void navigateThroughThumbnail();
    void showThumbnailsContextMenu(const QPoint &pos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeShownPageCurrent();

    Ui::DocumentWidgetClass *ui;
    Navigator *m_navigator;
    ThumbnailModel *m_model;
    QTimer *m_timer;
    QSet<QPersistentModelIndex> m_visible;
    bool m_held = false;
    QPointer<Document> m_document;
    QPointer<Diagnostics::EventLog> m_eventLog;
    int m_shownPage = 0;
};
