#pragma once
// Small editor for a folder path: a line edit with a button that opens the
// folder chooser.

#include <QWidget>
#include <memory>

namespace Ui { class DirPathEditClass; }

class DirPathEdit : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path WRITE setPath USER true)
public:
    explicit DirPathEdit(QWidget *parent = nullptr);
    ~DirPathEdit() override;

    QString path() const;
    // Shown with the platform's separators.
    void setPath(const QString &path);

public Q_SLOTS:
    void select();

private:
    std::unique_ptr<Ui::DirPathEditClass> ui;
};
