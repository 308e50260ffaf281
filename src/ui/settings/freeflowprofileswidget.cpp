#include "ui/settings/freeflowprofileswidget.h"

#include "ui/settings/dirpathedit.h"
#include "ui_freeflowprofileswidget.h"

#include <QDir>
#include <QItemEditorFactory>
#include <QStyledItemDelegate>

namespace {

enum Column { NameColumn, PathColumn, ServerPathColumn };

// Folder cells are edited with a path editor that can open the folder chooser.
class DirPathEditorCreator : public QItemEditorCreatorBase
{
public:
    QWidget *createWidget(QWidget *parent) const override { return new DirPathEdit(parent); }
    QByteArray valuePropertyName() const override { return QByteArrayLiteral("path"); }
};

} // namespace

FreeFlowProfilesWidget::FreeFlowProfilesWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::FreeFlowProfilesWidgetClass)
    , m_editorFactory(new QItemEditorFactory)
{
    ui->setupUi(this);
    ui->treeWidget->setColumnWidth(PathColumn, 200);
    m_editorFactory->registerEditor(QMetaType::QString, new DirPathEditorCreator);
    m_pathDelegate = new QStyledItemDelegate(this);
    m_pathDelegate->setItemEditorFactory(m_editorFactory.get());
    ui->treeWidget->setItemDelegateForColumn(PathColumn, m_pathDelegate);

    ui->treeWidget->addActions({ui->actionAppend, ui->actionRemove});
    ui->toolButtonAppend->setDefaultAction(ui->actionAppend);
    ui->toolButtonRemove->setDefaultAction(ui->actionRemove);
    connect(ui->actionAppend, &QAction::triggered, this, &FreeFlowProfilesWidget::append);
    connect(ui->actionRemove, &QAction::triggered, this, &FreeFlowProfilesWidget::remove);
    connect(ui->treeWidget, &QTreeWidget::itemChanged, this, &FreeFlowProfilesWidget::changed);
}

FreeFlowProfilesWidget::~FreeFlowProfilesWidget()
{
    // The delegate outlives this body (it goes with the children) but not
    // the factory it does not own.
    m_pathDelegate->setItemEditorFactory(nullptr);
}

QList<FreeFlowProfile> FreeFlowProfilesWidget::profiles() const
{
    QList<FreeFlowProfile> result;
    for (int row = 0; row < ui->treeWidget->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = ui->treeWidget->topLevelItem(row);
        result.append({item->text(NameColumn), QDir::fromNativeSeparators(item->text(PathColumn)),
                       QDir::fromNativeSeparators(item->text(ServerPathColumn))});
    }
    return result;
}

void FreeFlowProfilesWidget::setProfiles(const QList<FreeFlowProfile> &profiles)
{
    const QSignalBlocker blocker(ui->treeWidget);
    ui->treeWidget->clear();
    for (const FreeFlowProfile &profile : profiles)
        addRow(profile);
}

void FreeFlowProfilesWidget::addRow(const FreeFlowProfile &profile)
{
    auto *item = new QTreeWidgetItem(ui->treeWidget,
                                     {profile.name, QDir::toNativeSeparators(profile.path),
                                      QDir::toNativeSeparators(profile.serverPath)});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
}

void FreeFlowProfilesWidget::append()
{
    {
        const QSignalBlocker blocker(ui->treeWidget);
        addRow({tr("New profile"), QString(), QString()});
    }
    ui->treeWidget->setCurrentItem(ui->treeWidget->topLevelItem(ui->treeWidget->topLevelItemCount() - 1));
    emit changed();
}

void FreeFlowProfilesWidget::remove()
{
    qDeleteAll(ui->treeWidget->selectedItems());
    emit changed();
}
