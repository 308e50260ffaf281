#include "ui/settings/folderswidget.h"

#include "ui/prompter.h"
#include "ui_folderswidget.h"

#include <QDir>
#include <QPersistentModelIndex>
#include <QStringListModel>

FoldersWidget::FoldersWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::FoldersWidgetClass)
    , m_model(new QStringListModel(this))
{
    ui->setupUi(this);
    ui->listView->setModel(m_model);
    ui->listView->addActions({ui->actionAppend, ui->actionRemove});
    ui->toolButtonAppend->setDefaultAction(ui->actionAppend);
    ui->toolButtonRemove->setDefaultAction(ui->actionRemove);
    connect(ui->actionAppend, &QAction::triggered, this, &FoldersWidget::appendItem);
    connect(ui->actionRemove, &QAction::triggered, this, &FoldersWidget::removeSelected);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &FoldersWidget::changed);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &FoldersWidget::changed);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &FoldersWidget::changed);
    connect(m_model, &QAbstractItemModel::modelReset, this, &FoldersWidget::changed);
}

FoldersWidget::~FoldersWidget() = default;

QStringList FoldersWidget::folders() const
{
    return m_model->stringList();
}

void FoldersWidget::setFolders(const QStringList &folders)
{
    m_model->setStringList(folders);
}

void FoldersWidget::appendItem()
{
    const QString folder = Prompter::instance()->existingDirectory(this, QString(), QString());
    if (folder.isEmpty())
        return;
    const int row = m_model->rowCount();
    m_model->insertRows(row, 1);
    m_model->setData(m_model->index(row), QDir::toNativeSeparators(folder));
}

void FoldersWidget::removeSelected()
{
    // Persistent indexes keep pointing at the right rows while others go.
    QList<QPersistentModelIndex> selected;
    for (const QModelIndex &index : ui->listView->selectionModel()->selectedIndexes())
        selected.append(index);
    for (const QPersistentModelIndex &index : selected) {
        if (index.isValid())
            m_model->removeRows(index.row(), 1);
    }
}
