#include "print/printstatusitem.h"

#include "document/document.h"
#include "print/abstractprintperformer.h"
#include "print/printtask.h"
#include "ui_printstatusitem.h"

PrintStatusItem::PrintStatusItem(PrintTask *task, QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::PrintStatusItemUI)
{
    ui->setupUi(this);
    // Document path, printer name and status (a server's fault message among
    // them) are shown as they are, never read as markup.
    for (QLabel *label : {ui->labelDocumentName, ui->labelPrinterName, ui->labelStatus})
        label->setTextFormat(Qt::PlainText);
    // Long texts (a deep path, a server's fault message) take the panel's
    // width and no more; the tool tip keeps them whole.
    setText(ui->labelPrinterName, task->performer()->printerName());
    setText(ui->labelDocumentName, task->document()->url().path());
    connect(task, qOverload<const QString &>(&PrintTask::stateChanged), this,
            [this](const QString &text) { setText(ui->labelStatus, text); });
    connect(task, qOverload<const QString &>(&PrintTask::stateChanged), this, &PrintStatusItem::updateAccessibleName);
    setText(ui->labelStatus, tr("Queued"));
    ui->progressBar->setAccessibleName(tr("Pages printed"));
    ui->pushButtonAbort->setAccessibleDescription(tr("Abort printing %1").arg(ui->labelDocumentName->text()));
    ui->progressBar->setRange(0, int(task->pages().size()));
    connect(task, &PrintTask::progress, ui->progressBar, &QProgressBar::setValue);
    connect(task, &PrintTask::pagesChanged, this, [this](int count) {
        ui->progressBar->setMaximum(count);
        setProgress(ui->progressBar->value());
    });
    setProgress(0);
    connect(ui->progressBar, &QProgressBar::valueChanged, this, &PrintStatusItem::setProgress);
    connect(ui->pushButtonAbort, &QPushButton::clicked, this, &QWidget::close);
    connect(task, &PrintTask::finished, this, &QWidget::close);
    connect(task, &PrintTask::failed, this, &PrintStatusItem::showEnded);
    connect(ui->pushButtonAbort, &QPushButton::clicked, task, &QObject::deleteLater);
}

void PrintStatusItem::setText(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setToolTip(text);
}

// The job is over and its error stays for the reader to read: nothing is
// left to abort, and the bar no longer moves.
void PrintStatusItem::showEnded()
{
    ui->pushButtonAbort->setText(tr("Close"));
    ui->pushButtonAbort->setAccessibleDescription(tr("Close the ended job %1").arg(ui->labelDocumentName->text()));
    ui->progressBar->hide();
}

PrintStatusItem::~PrintStatusItem()
{
    delete ui;
}

void PrintStatusItem::setProgress(int done)
{
    ui->labelProgress->setText(tr("%1 from %2").arg(done).arg(ui->progressBar->maximum()));
    updateAccessibleName();
}

void PrintStatusItem::updateAccessibleName()
{
    // A screen reader hears the job as one item: document, status, progress.
    setAccessibleName(tr("Print job %1: %2, %3 pages")
                          .arg(ui->labelDocumentName->text(), ui->labelStatus->text(), ui->labelProgress->text()));
}
