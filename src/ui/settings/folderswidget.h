#pragma once
// Editor of the hot-folder list: folders are added through the folder
// chooser, edited in place and removed several at a time.

#include <QStringList>
#include <QWidget>
#include <memory>

class QStringListModel;
namespace Ui { class FoldersWidgetClass; }

class FoldersWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FoldersWidget(QWidget *parent = nullptr);
    ~FoldersWidget() override;

    QStringList folders() const;
    void setFolders(const QStringList &folders);

public Q_SLOTS:
    void appendItem();
    void removeSelected();

Q_SIGNALS:
    void changed();

private:
    std::unique_ptr<Ui::FoldersWidgetClass> ui;
    QStringListModel *m_model;
};
