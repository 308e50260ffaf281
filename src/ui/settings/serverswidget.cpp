#include "ui/settings/serverswidget.h"

#include "config/secretstore.h"
#include "config/vellumosettings.h"
#include "ui/prompter.h"
#include "ui/settings/serversmodel.h"
#include "ui_serverswidget.h"

#include <QActionGroup>
#include <QDataWidgetMapper>
#include <QDir>
#include <QItemDelegate>
#include <QMessageBox>
#include <QMetaProperty>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>

#include <algorithm>
#include <QTimer>

namespace {

// What a field showed when it was filled from the model. A field cannot
// always hold the stored value (a login longer than the field allows, a time
// limit beyond the box's range); until someone edits it, the stored value
// stands and leaving the field writes nothing.
const char ShownProperty[] = "vellumoShownValue";

QVariant fieldValue(const QWidget *field)
{
    return field->metaObject()->userProperty().read(field);
}

bool fieldEdited(const QWidget *field)
{
    return fieldValue(field) != field->property(ShownProperty);
}

class UneditedKeepingDelegate : public QItemDelegate
{
public:
    using QItemDelegate::QItemDelegate;

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        QItemDelegate::setEditorData(editor, index);
        editor->setProperty(ShownProperty, fieldValue(editor));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (fieldEdited(editor))
            QItemDelegate::setModelData(editor, model, index);
    }
};

} // namespace

ServersWidget::ServersWidget(VellumoSettings *settings, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ServersWidgetClass)
    , m_settings(settings)
    , m_model(new ServersModel(this))
    , m_mapper(new QDataWidgetMapper(this))
{
    ui->setupUi(this);
    // The list shows titles with their host; give it room to read them.
    ui->splitter->setSizes({300, 340});
    ui->serversView->setModel(m_model);
    ui->serversView->setModelColumn(ServersModel::Title);
    m_mapper->setModel(m_model);
    m_mapper->setItemDelegate(new UneditedKeepingDelegate(m_mapper));
    m_mapper->addMapping(ui->titleLineEdit, ServersModel::Title);
    m_mapper->addMapping(ui->lineEditFqdn, ServersModel::Fqdn);
    m_mapper->addMapping(ui->checkBoxUseHostPort, ServersModel::UseHostPort);
    m_mapper->addMapping(ui->lineEditHost, ServersModel::Host);
    m_mapper->addMapping(ui->spinBoxPort, ServersModel::Port);
    m_mapper->addMapping(ui->timeoutSpinBox, ServersModel::TimeoutSeconds);
    m_mapper->addMapping(ui->ignoreProxyCheckBox, ServersModel::IgnoreProxy);
    m_mapper->addMapping(ui->roomLineEdit, ServersModel::Room);
    m_mapper->addMapping(ui->promptUserRadioButton, ServersModel::PromptUser);
    m_mapper->addMapping(ui->saveUserRadioButton, ServersModel::UseUserInfo);
    m_mapper->addMapping(ui->lineEditUsername, ServersModel::UserName);
    m_mapper->addMapping(ui->lineEditPassword, ServersModel::Password);
    m_mapper->setSubmitPolicy(QDataWidgetMapper::AutoSubmit);
    connect(ui->serversView->selectionModel(), &QItemSelectionModel::currentRowChanged, m_mapper,
            &QDataWidgetMapper::setCurrentModelIndex);

    auto *actions = new QActionGroup(this);
    actions->setExclusive(false);
    const QList<QAction *> all{ui->actionAppend, ui->actionRemove, ui->actionMoveTop,
                               ui->actionMoveUp, ui->actionMoveDown, ui->actionMoveBottom};
    for (QAction *action : all)
        actions->addAction(action);

    const bool writable = m_settings->isWritable();
    ui->labelPermissionsWarning->setVisible(!writable);
    ui->labelPermissionsWarningText->setVisible(!writable);
    if (!writable) {
        // Credentials are kept per user, so they stay editable.
        for (QLineEdit *edit : {ui->titleLineEdit, ui->lineEditFqdn, ui->lineEditHost, ui->roomLineEdit})
            edit->setReadOnly(true);
        ui->spinBoxPort->setReadOnly(true);
        ui->timeoutSpinBox->setReadOnly(true);
        ui->ignoreProxyCheckBox->setEnabled(false);
        ui->checkBoxUseHostPort->setEnabled(false);
        actions->setEnabled(false);
        // Dragging would reorder the servers as surely as the buttons.
        ui->serversView->setDragDropMode(QAbstractItemView::NoDragDrop);
    }

    // Check boxes and radio buttons have no half-typed state: their value
    // counts as soon as they are clicked. A radio button left unchecked by a
    // click on its partner never had the focus and would not commit at all.
    for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{
             ui->checkBoxUseHostPort, ui->ignoreProxyCheckBox, ui->saveUserRadioButton,
             ui->promptUserRadioButton}) {
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            commitField(button == ui->promptUserRadioButton ? ui->saveUserRadioButton : button);
            emit changed();
        });
    }
    connect(ui->spinBoxPort, &QSpinBox::valueChanged, this, &ServersWidget::changed);
    connect(ui->timeoutSpinBox, &QSpinBox::valueChanged, this, &ServersWidget::changed);
    for (QLineEdit *edit : {ui->titleLineEdit, ui->lineEditFqdn, ui->lineEditHost, ui->roomLineEdit,
                            ui->lineEditUsername, ui->lineEditPassword})
        connect(edit, &QLineEdit::textEdited, this, &ServersWidget::changed);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &ServersWidget::changed);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &ServersWidget::changed);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ServersWidget::changed);
    connect(m_model, &ServersModel::rowsDropped, this, &ServersWidget::selectRows);
    connect(ui->serversView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ServersWidget::updateActions);
    connect(ui->serversView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &ServersWidget::showWherePasswordIsKept);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &ServersWidget::showWherePasswordIsKept);
    // Asked once, when a password is first typed: the reader learns that it
    // will not be kept before relying on it.
    connect(ui->lineEditPassword, &QLineEdit::textEdited, this, [this] {
        if (m_secretStoreProbed)
            return;
        m_secretStoreProbed = true;
        SecretStore::probe(this, [this](bool available) { showPasswordNotKept(!available); });
    });
    connect(SecretStore::notices(), &SecretStoreNotices::passwordRefused, this,
            [this] { showPasswordNotKept(true); });
    ui->labelPasswordNotKept->hide();
    // A wrapped label in the editor's grid gets the height of one line of
    // layout, not of its text: it grows with its lines, so that the notice
    // reads whole in every language.
    ui->labelPasswordNotKept->installEventFilter(this);

    m_model->setCredentialsLossGuard([this](int) { return confirmCredentialsLoss(); });

    connect(ui->actionAppend, &QAction::triggered, this, &ServersWidget::appendItem);
    connect(ui->actionRemove, &QAction::triggered, this, &ServersWidget::removeItem);
    connect(ui->actionMoveTop, &QAction::triggered, this, &ServersWidget::moveItemTop);
    connect(ui->actionMoveUp, &QAction::triggered, this, &ServersWidget::moveItemUp);
    connect(ui->actionMoveDown, &QAction::triggered, this, &ServersWidget::moveItemDown);
    connect(ui->actionMoveBottom, &QAction::triggered, this, &ServersWidget::moveItemBottom);
    ui->toolButtonAppend->setDefaultAction(ui->actionAppend);
    ui->toolButtonRemove->setDefaultAction(ui->actionRemove);
    ui->toolButtonMoveTop->setDefaultAction(ui->actionMoveTop);
    ui->toolButtonMoveUp->setDefaultAction(ui->actionMoveUp);
    ui->toolButtonMoveDown->setDefaultAction(ui->actionMoveDown);
    ui->toolButtonMoveBottom->setDefaultAction(ui->actionMoveBottom);
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    ui->serversView->addActions({ui->actionAppend, ui->actionRemove, separator, ui->actionMoveTop,
                                 ui->actionMoveUp, ui->actionMoveDown, ui->actionMoveBottom});

    setStyleSheet(QStringLiteral("QSpinBox[readOnly=\"true\"], QLineEdit:read-only { color: grey; }"));
    ui->widgetEditor->setEnabled(false);
    revert();
}

ServersWidget::~ServersWidget() = default;

ServersModel *ServersWidget::model() const
{
    return m_model;
}

int ServersWidget::currentRow() const
{
    const QModelIndex current = ui->serversView->currentIndex();
    return current.isValid() ? current.row() : -1;
}

QWidget *ServersWidget::focusedField(int *column) const
{
    QWidget *focus = focusWidget();
    // A spin box hands its focus to its line edit.
    for (QWidget *widget = focus; widget && widget != this; widget = widget->parentWidget()) {
        const int section = m_mapper->mappedSection(widget);
        if (section != -1) {
            *column = section;
            return widget;
        }
    }
    return nullptr;
}

void ServersWidget::commitField(QWidget *field)
{
    const int row = m_mapper->currentIndex();
    const int column = m_mapper->mappedSection(field);
    if (row < 0 || column < 0 || !fieldEdited(field))
        return;
    const QByteArray property = m_mapper->mappedPropertyName(field);
    m_model->setData(m_model->index(row, column), field->property(property.constData()));
}

bool ServersWidget::isModified() const
{
    if (m_model->servers() != m_stored)
        return true;
    int column = -1;
    QWidget *field = focusedField(&column);
    if (!field || m_mapper->currentIndex() < 0 || !fieldEdited(field))
        return false;
    const QByteArray property = m_mapper->mappedPropertyName(field);
    return field->property(property.constData())
           != m_model->index(m_mapper->currentIndex(), column).data(Qt::EditRole);
}

void ServersWidget::commitPendingEdit()
{
    int column = -1;
    if (QWidget *field = focusedField(&column))
        commitField(field);
}

bool ServersWidget::submit()
{
    // OK taken with the Enter key, or Apply through a shortcut, leaves the
    // focus in the field: its edit would never reach the model otherwise.
    commitPendingEdit();
    // Nothing edited, nothing written: rewriting the list as loaded would
    // copy inherited values into the reader's own store.
    if (m_model->servers() == m_stored)
        return true;
    const QList<ServerConfiguration> edited = m_model->servers();
    // Only what was edited here is written: another viewer may have saved
    // other servers or keys since this page was loaded.
    if (!m_settings->updateServers(edited, m_stored)) {
        // The edits stay on the page, so that nothing typed is lost.
        QMessageBox box(QMessageBox::Warning, tr("Servers"), tr("The server settings could not be saved."),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(tr("The file %1 cannot be written. Your changes are still shown; "
                                  "make the file writable and try again, or press Cancel to discard them.")
                                   .arg(QDir::toNativeSeparators(VellumoSettings::userStore()->fileName())));
        Prompter::instance()->exec(box);
        return false;
    }
    m_stored = edited;
    return true;
}

bool ServersWidget::confirmCredentialsLoss()
{
    QMessageBox box(QMessageBox::Question, tr("Servers"),
                    tr("The login and password stored for this server will be removed."),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(tr("They were given for the server as it was. A server with another name, "
                              "reading room, address or proxy is another server, and does not get them."));
    box.button(QMessageBox::Ok)->setText(tr("Change and remove them"));
    box.setDefaultButton(QMessageBox::Cancel);
    if (Prompter::instance()->exec(box) == QMessageBox::Ok)
        return true;
    // The field shows the server as it still is.
    QMetaObject::invokeMethod(m_mapper, &QDataWidgetMapper::revert, Qt::QueuedConnection);
    return false;
}

void ServersWidget::revert()
{
    m_stored = m_settings->servers();
    m_model->setServers(m_stored);
    // Wide enough for the titles to read without scrolling sideways; the
    // dialog grows for that where a language's editor side needs more room.
    constexpr int MaxListWidth = 360;
    QListView *list = ui->serversView;
    const int chrome = 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width() + 8;
    list->setMinimumWidth(std::min(list->sizeHintForColumn(ServersModel::Title) + chrome, MaxListWidth));
    setCurrentRow(0);
    updateActions(ui->serversView->currentIndex());
    showWherePasswordIsKept();
}

void ServersWidget::appendItem()
{
    // The tool buttons take no focus, so the field being typed in is still
    // bound to the old row; its text would be overwritten by the new one.
    commitPendingEdit();
    const int row = m_model->rowCount();
    m_model->insertRows(row, 1);
    setCurrentRow(row);
    ui->titleLineEdit->setText(tr("New server"));
    ui->titleLineEdit->setFocus();
}

void ServersWidget::removeItem()
{
    commitPendingEdit();
    const int row = currentRow();
    if (row < 0)
        return;
    m_model->removeRows(row, 1);
    updateActions(ui->serversView->currentIndex());
}

void ServersWidget::moveItemTop()
{
    moveItem(currentRow(), 0);
}

void ServersWidget::moveItemUp()
{
    moveItem(currentRow(), currentRow() - 1);
}

void ServersWidget::moveItemDown()
{
    moveItem(currentRow(), currentRow() + 1);
}

void ServersWidget::moveItemBottom()
{
    moveItem(currentRow(), m_model->rowCount() - 1);
}

void ServersWidget::moveItem(int from, int to)
{
    commitPendingEdit();
    if (m_model->move(from, to))
        setCurrentRow(to);
}

void ServersWidget::setCurrentRow(int row)
{
    ui->serversView->setCurrentIndex(m_model->index(row, ServersModel::Title));
    // The mapper follows the view, except when the row number stays the same
    // and only the server behind it changed (a move onto the current row).
    m_mapper->setCurrentIndex(ui->serversView->currentIndex().row());
    ui->widgetEditor->setEnabled(ui->serversView->currentIndex().isValid());
}

void ServersWidget::setCurrentRow()
{
    if (m_pendingCurrent.isValid())
        setCurrentRow(m_pendingCurrent.row());
    m_pendingCurrent = QPersistentModelIndex();
}

void ServersWidget::selectRows(const QModelIndex &parent, int start, int end)
{
    Q_UNUSED(end)
    if (parent.isValid())
        return;
    // The view removes the dragged row only after the drop returns; the
    // persistent index follows that removal.
    m_pendingCurrent = QPersistentModelIndex(m_model->index(start, ServersModel::Title));
    QTimer::singleShot(0, this, qOverload<>(&ServersWidget::setCurrentRow));
}

void ServersWidget::updateActions(const QModelIndex &current)
{
    const bool valid = current.isValid();
    const int row = valid ? current.row() : -1;
    const int last = m_model->rowCount() - 1;
    ui->actionRemove->setEnabled(valid);
    ui->actionMoveTop->setEnabled(valid && row > 0);
    ui->actionMoveUp->setEnabled(valid && row > 0);
    ui->actionMoveDown->setEnabled(valid && row < last);
    ui->actionMoveBottom->setEnabled(valid && row < last);
    ui->widgetEditor->setEnabled(ui->serversView->currentIndex().isValid());
}

void ServersWidget::showWherePasswordIsKept()
{
    // A password in the secret store is never read into the page, so the
    // field would look as if there were none.
    const int row = currentRow();
    const QList<ServerConfiguration> servers = m_model->servers();
    const bool kept = row >= 0 && row < servers.size() && servers.at(row).address().password().isEmpty()
                      && !servers.at(row).passwordKey().isEmpty();
    ui->lineEditPassword->setPlaceholderText(kept ? tr("Kept in the keyring; type a new one to replace it")
                                                  : QString());
}

bool ServersWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->labelPasswordNotKept && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        fitPasswordNotKept();
    return QWidget::eventFilter(watched, event);
}

void ServersWidget::fitPasswordNotKept()
{
    QLabel *label = ui->labelPasswordNotKept;
    const int height = label->heightForWidth(label->width());
    if (height > 0 && label->minimumHeight() != height)
        label->setMinimumHeight(height);
}

void ServersWidget::showPasswordNotKept(bool notKept)
{
    ui->labelPasswordNotKept->setText(
        tr("This computer has no keyring that keeps passwords (a Secret Service such as GNOME "
           "Keyring or KWallet), so a password typed here is not kept: the login asks for it."));
    ui->labelPasswordNotKept->setVisible(notKept);
    fitPasswordNotKept();
}
