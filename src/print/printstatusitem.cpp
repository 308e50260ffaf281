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
    ui->labelPrinterName->setText(task->performer()->printerName());
    ui->labelDocumentName->setText(task->document()->url().path());
    connect(task, qOverload<const QString &>(&PrintTask::stateChanged), ui->labelStatus, &QLabel::setText);
    connect(task, qOverload<const QString &>(&PrintTask::stateChanged), this, &PrintStatusItem::updateAccessibleName);
    ui->labelStatus->setText(tr("Queued"));
    ui->progressBar->setAccessibleName(tr("Pages printed"));
    ui->pushButtonAbort->setAccessibleDescription(tr("Abort printing %1").arg(ui->labelDocumentName->text()));
    ui->progressBar->setRange(0, int(task->pages().size()));
    connect(task, &PrintTask::progress, ui->progressBar, &QProgressBar::setValue);
    setProgress(0);
    connect(ui->progressBar, &QProgressBar::valueChanged, this, &PrintStatusItem::setProgress);
    connect(ui->pushButtonAbort, &QPushButton::clicked, this, &QWidget::close);
    connect(task, &PrintTask::finished, this, &QWidget::close);
    connect(ui->pushButtonAbort, &QPushButton::clicked, task, &QObject::deleteLater);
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
