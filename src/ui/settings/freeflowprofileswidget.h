#pragma once
// Editor of the FreeFlow print profiles: one table row per profile with its
// name, its folder and that folder as the print server sees it.

#include "config/freeflowprofile.h"

#include <QList>
#include <QWidget>
#include <memory>

class QItemEditorFactory;
class QStyledItemDelegate;
namespace Ui { class FreeFlowProfilesWidgetClass; }

class FreeFlowProfilesWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FreeFlowProfilesWidget(QWidget *parent = nullptr);
    ~FreeFlowProfilesWidget() override;

    QList<FreeFlowProfile> profiles() const;
    void setProfiles(const QList<FreeFlowProfile> &profiles);

public Q_SLOTS:
    void append();
    void remove();

Q_SIGNALS:
    void changed();

private:
    void addRow(const FreeFlowProfile &profile);

    std::unique_ptr<Ui::FreeFlowProfilesWidgetClass> ui;
    std::unique_ptr<QItemEditorFactory> m_editorFactory;
    QStyledItemDelegate *m_pathDelegate = nullptr;
};
