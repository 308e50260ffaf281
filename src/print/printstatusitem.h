#pragma once
// One print job in the viewer's print queue: document, pages done, printer,
// status text, progress and Abort. Closes itself when the job finishes; after
// a failure it stays with the last status and a "Close" button until the
// reader dismisses it.

#include <QFrame>

class PrintTask;
class QLabel;
namespace Ui {
class PrintStatusItemUI;
}

class PrintStatusItem : public QFrame
{
    Q_OBJECT

public:
    PrintStatusItem(PrintTask *task, QWidget *parent = nullptr);
    ~PrintStatusItem() override;

public Q_SLOTS:
    void setProgress(int done);

private Q_SLOTS:
    void updateAccessibleName();
    void showEnded();

private:
    static void setText(QLabel *label, const QString &text);

    Ui::PrintStatusItemUI *ui;
};
