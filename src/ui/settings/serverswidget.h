#pragma once
// Settings page on which the administrator keeps the list of document
// servers: adds, deletes, reorders and edits them, with per-user credentials.

#include "config/serverconfiguration.h"

#include <QList>
#include <QPersistentModelIndex>
#include <QWidget>
#include <memory>

class QDataWidgetMapper;
class ServersModel;
class VellumoSettings;
namespace Ui { class ServersWidgetClass; }

class ServersWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool isModified READ isModified)
public:
    explicit ServersWidget(VellumoSettings *settings, QWidget *parent = nullptr);
    ~ServersWidget() override;

    // Also true for an edit still sitting in the focused field.
    bool isModified() const;
    ServersModel *model() const;

public Q_SLOTS:
    bool submit();
    void revert();

    void appendItem();
    void removeItem();
    void moveItemTop();
    void moveItemUp();
    void moveItemDown();
    void moveItemBottom();
    void moveItem(int from, int to);
    void setCurrentRow(int row);
    void setCurrentRow();
    void selectRows(const QModelIndex &parent, int start, int end);
    void updateActions(const QModelIndex &current);
    void showWherePasswordIsKept();
    // Says beside the password field when no secret store keeps passwords.
    void showPasswordNotKept(bool notKept);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitPasswordNotKept();
    // Asks before an edit takes a server's stored credentials away.
    bool confirmCredentialsLoss();
    int currentRow() const;
    // The mapped field with the keyboard focus, or nullptr.
    QWidget *focusedField(int *column) const;
    void commitField(QWidget *field);
    void commitPendingEdit();

    std::unique_ptr<Ui::ServersWidgetClass> ui;
    VellumoSettings *m_settings;
    ServersModel *m_model;
    QDataWidgetMapper *m_mapper;
    QList<ServerConfiguration> m_stored;
    QPersistentModelIndex m_pendingCurrent;
    bool m_secretStoreProbed = false;
};
