#pragma once
// The viewer's search tab: sends the reader's word to the server, lists the
// pages found with their formatted text fragments, navigates from any row,
// and draws the word's rectangles on the page shown, scaled with it.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSharedPointer>

#include "app/eventlog.h"
#include "document/searchresult.h"

class Document;
class Navigator;
class PageScene;
class QStandardItemModel;
class Scaler;
namespace Ui {
class DocumentWidgetClass;
}

class SearchPanel : public QObject
{
    Q_OBJECT

public:
    // Role of the page number on page and fragment rows.
    static constexpr int PageRole = Qt::UserRole + 1;

    SearchPanel(Ui::DocumentWidgetClass *ui, Navigator *navigator, Scaler *scaler, PageScene *scene,
                QObject *parent);

    void setEventLog(Diagnostics::EventLog *eventLog) { m_eventLog = eventLog; }
    // Results and highlights of the previous document go with it.
    void setDocument(const QSharedPointer<Document> &document);
    QStandardItemModel *model() const { return m_model; }
    QString searchText() const { return m_searchText; }

public Q_SLOTS:
    void search();
    void newSearch();
    void displaySearchResult(const SearchResult &result);
    void displaySearchHighlight(const QList<QRectF> &rectangles);
    void navigateThroughSearchResult();
    void requestSearchResultHighlight();
    void clearSearchHighlight();
    void scaleHighlightItemGroup(double value);

private:
    Ui::DocumentWidgetClass *ui;
    Navigator *m_navigator;
    Scaler *m_scaler;
    PageScene *m_scene;
    QStandardItemModel *m_model;
    QString m_searchText;
    QPointer<Document> m_document;
    QPointer<Diagnostics::EventLog> m_eventLog;
};
