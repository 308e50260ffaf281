#include "ui/searchpanel.h"

#include "document/document.h"
#include "document/fragmentmarkup.h"
#include "ui/labeldelegate.h"
#include "ui/navigator.h"
#include "ui/pagescene.h"
#include "ui/scaler.h"
#include "ui/viewertext.h"
#include "ui_documentwidget.h"

#include <QBrush>
#include <QGraphicsItemGroup>
#include <QGraphicsRectItem>
#include <QPen>
#include <QScrollBar>
#include <QStandardItemModel>

using Diagnostics::EventLog;

SearchPanel::SearchPanel(Ui::DocumentWidgetClass *ui, Navigator *navigator, Scaler *scaler, PageScene *scene,
                         QObject *parent)
    : QObject(parent)
    , ui(ui)
    , m_navigator(navigator)
    , m_scaler(scaler)
    , m_scene(scene)
    , m_model(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("searchPanel"));
    QTreeView *tree = ui->treeViewSearchResult;
    tree->setModel(m_model);
    // The fragments carry the server's markup around the word found.
    tree->setItemDelegate(new LabelDelegate(tree));
    tree->horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    tree->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &SearchPanel::navigateThroughSearchResult);
    connect(ui->pushButtonSearch, &QPushButton::clicked, this, &SearchPanel::search);
    connect(ui->lineEditSearch, &QLineEdit::returnPressed, this, &SearchPanel::search);
    connect(ui->actionNewSearch, &QAction::triggered, this, &SearchPanel::newSearch);
}

void SearchPanel::setDocument(const QSharedPointer<Document> &document)
{
    m_model->clear();
    clearSearchHighlight();
    m_searchText.clear();
    m_document = document.data();
    if (document) {
        connect(document.data(), &Document::readySearch, this, &SearchPanel::displaySearchResult);
        connect(document.data(), &Document::readyWordRectangles, this, &SearchPanel::displaySearchHighlight);
    }
}

void SearchPanel::search()
{
    m_model->clear();
    clearSearchHighlight();
    m_searchText = ui->lineEditSearch->text();
    if (m_searchText.isEmpty() || !m_document)
        return;
    if (m_eventLog)
        m_eventLog->report(QStringLiteral("Searching text '%1'").arg(m_searchText), EventLog::Information, 10, 2);
    m_document->sendSearchRequest(m_searchText);
    m_document->sendRectanglesRequest(quint32(m_navigator->current()), m_searchText);
}

void SearchPanel::newSearch()
{
    ui->lineEditSearch->clear();
    ui->lineEditSearch->setFocus(Qt::OtherFocusReason);
    search();
}

void SearchPanel::displaySearchResult(const SearchResult &result)
{
    auto *top =
        new QStandardItem(result.isEmpty() ? ViewerText::tr("Nothing found") : ViewerText::tr("Search result"));
    top->setSizeHint(QSize(0, 18));
    m_model->appendRow(top);
    ui->treeViewSearchResult->setUniformRowHeights(true);
    // Pages in ascending order; a page the server listed twice keeps all
    // its fragments, in the order they came.
    const QList<int> pages = result.uniqueKeys();
    for (const int page : pages) {
        auto *pageItem = new QStandardItem(QIcon(QStringLiteral(":/icons/Page.png")), QString::number(page));
        pageItem->setData(page, PageRole);
        QList<QStringList> lists = result.values(page);
        std::reverse(lists.begin(), lists.end());
        for (const QStringList &fragments : std::as_const(lists)) {
            for (const QString &fragment : fragments) {
                // The server's own markup is not trusted: only the bold
                // around the word found survives, the rest is shown as text.
                auto *fragmentItem =
                    new QStandardItem(QStringLiteral("<span>%1</span>").arg(FragmentMarkup::toRichText(fragment)));
                fragmentItem->setData(page, PageRole);
                pageItem->appendRow(fragmentItem);
            }
        }
        top->appendRow(pageItem);
    }
    ui->treeViewSearchResult->expandAll();
}

void SearchPanel::navigateThroughSearchResult()
{
    const QVariant page = ui->treeViewSearchResult->currentIndex().data(PageRole);
    if (!page.isValid())
        return;
    m_navigator->setCurrent(page.toInt());
    if (m_eventLog)
        m_eventLog->report(QStringLiteral("Navigating through search result to %1 page").arg(page.toInt()),
                           EventLog::Information, 2, 2);
}

void SearchPanel::requestSearchResultHighlight()
{
    if (m_document && !m_searchText.isEmpty())
        m_document->sendRectanglesRequest(quint32(m_navigator->current()), m_searchText);
}

void SearchPanel::displaySearchHighlight(const QList<QRectF> &rectangles)
{
    clearSearchHighlight();
    // The page is drawn at the view's logical resolution (see the page
    // pipeline), so its points are measured at that resolution too.
    const qreal d = ui->graphicsView->logicalDpiX() / 72.0;
    QColor yellow(QStringLiteral("yellow"));
    yellow.setAlpha(127);
    QGraphicsItemGroup *group = m_scene->highlightGroup();
    for (const QRectF &r : rectangles) {
        auto *item = new QGraphicsRectItem(d * r.x(), d * r.y(), d * (r.x() + r.width()) - d * r.x(),
                                           d * (r.y() + r.height()) - d * r.y(), group);
        item->setPen(Qt::NoPen);
        item->setBrush(yellow);
    }
    scaleHighlightItemGroup(m_scaler->value());
}

void SearchPanel::clearSearchHighlight()
{
    m_scene->clearHighlight();
}

void SearchPanel::scaleHighlightItemGroup(double value)
{
    m_scene->scaleHighlight(value);
}
