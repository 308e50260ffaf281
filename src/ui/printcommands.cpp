#include "ui/printcommands.h"

#include "diagnostics/eventlog.h"
#include "config/vellumosettings.h"
#include "connection/connection.h"
#include "document/basket.h"
#include "document/document.h"
#include "print/freeflowprintperformer.h"
#include "print/hotfolderprintperformer.h"
#include "print/printlitemanager.h"
#include "print/printstatusitem.h"
#include "print/printrange.h"
#include "print/printtask.h"
#include "print/standardprintperformer.h"
#include "ui/commandcontext.h"
#include "ui/navigator.h"
#include "ui/pageselection.h"
#include "ui/prompter.h"
#include "ui/setofpagesdialog.h"
#include "ui/viewertext.h"

#include <QAbstractItemView>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLayout>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

using Diagnostics::EventLog;

PrintCommands::PrintCommands(CommandContext *context, Navigator *navigator, QAbstractItemView *thumbnails,
                             QLayout *queueArea, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_navigator(navigator)
    , m_thumbnails(thumbnails)
    , m_queueArea(queueArea)
    , m_queue(new PrintLiteManager(this))
{
    setObjectName(QStringLiteral("printCommands"));
    m_queue->setObjectName(QStringLiteral("printQueue"));
}

void PrintCommands::setServices(VellumoSettings *settings, EventLog *eventLog)
{
    m_settings = settings;
    m_eventLog = eventLog;
}

void PrintCommands::report(const QString &message) const
{
    if (m_eventLog)
        m_eventLog->report(message, EventLog::Information, 9, 2);
}

void PrintCommands::warn(QWidget *parent, const QString &problem, const QString &advice)
{
    Prompter::ask(parent, QMessageBox::Warning, QStringLiteral("%1 %2").arg(problem, advice), QMessageBox::Ok);
}

QString PrintCommands::chooseItem(QWidget *parent, const QStringList &items)
{
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("printTargetDialog"));
    dialog.setWindowTitle(QString());
    dialog.setLabelText(ViewerText::tr("Select hot folder for printing:"));
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    dialog.setTextValue(items.first());
    if (Prompter::instance()->exec(dialog) != QDialog::Accepted)
        return QString();
    return dialog.textValue();
}

AbstractPrintPerformer *PrintCommands::chooseExtendedTarget(QWidget *parent)
{
    switch (m_settings->printType()) {
    case VellumoSettings::FreeFlowPrint: {
        const QList<FreeFlowProfile> profiles = m_settings->freeFlowProfiles();
        const QString advice = ViewerText::tr("Go to settings dialog to configure profiles.");
        if (profiles.isEmpty()) {
            warn(parent, ViewerText::tr("Free Flow profiles are not configured."), advice);
            return nullptr;
        }
        FreeFlowProfile profile = profiles.first();
        if (profiles.size() > 1) {
            QStringList names;
            for (const FreeFlowProfile &p : profiles)
                names << p.name;
            const QString name = chooseItem(parent, names);
            if (name.isEmpty())
                return nullptr;
            profile = *std::find_if(profiles.cbegin(), profiles.cend(),
                                    [&name](const FreeFlowProfile &p) { return p.name == name; });
        }
        if (!QFile::exists(profile.path)) {
            warn(parent, ViewerText::tr("Selected profile references nonexistent folder."), advice);
            return nullptr;
        }
        return new FreeFlowPrintPerformer(profile, parent);
    }
    case VellumoSettings::HotFolderPrint: {
        const QStringList folders = m_settings->hotFolders();
        const QString advice = ViewerText::tr("Go to settings dialog to configure fot folders.");
        if (folders.isEmpty()) {
            warn(parent, ViewerText::tr("Hot folders are not configured."), advice);
            return nullptr;
        }
        const QString folder = folders.size() > 1 ? chooseItem(parent, folders) : folders.first();
        if (folder.isEmpty())
            return nullptr;
        if (!QFile::exists(folder)) {
            warn(parent, ViewerText::tr("Selected hot folder does not exist."), advice);
            return nullptr;
        }
        return new HotFolderPrintPerformer(QDir(folder), parent);
    }
    default:
        return nullptr;
    }
}

AbstractPrintPerformer *PrintCommands::createPrintPerformer(QWidget *parent, bool extendedAllowed, bool fileAllowed,
                                                           int pageCount)
{
    if (m_settings && m_settings->printExtended() && extendedAllowed) {
        QMessageBox box(QMessageBox::Question, QString(), ViewerText::tr("Use extended printing?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
        box.setDefaultButton(QMessageBox::Yes);
        const int answer = Prompter::instance()->exec(box);
        if (answer == QMessageBox::Cancel)
            return nullptr;
        if (answer == QMessageBox::Yes)
            return chooseExtendedTarget(parent);
    }

    const QSharedPointer<QPrinter> printer(new QPrinter(QPrinter::HighResolution));
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Portrait);
    QPrintDialog dialog(printer.data(), parent);
    dialog.setObjectName(QStringLiteral("printDialog"));
    // The range, the "Pages" field and the page set count the job's pages;
    // the chosen pages are applied to the job (PrintRange), not by CUPS.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, std::max(1, pageCount));
    dialog.setFromTo(1, std::max(1, pageCount));
    dialog.setPrintRange(QAbstractPrintDialog::Selection);
    // A file of the pages is a copy of them: only with the download right.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, fileAllowed);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, true);
    dialog.setOption(QAbstractPrintDialog::PrintShowPageSize, true);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    if (Prompter::instance()->exec(dialog) != QDialog::Accepted)
        return nullptr;
    auto *performer = new StandardPrintPerformer(printer, parent);
    performer->setFileOutputAllowed(fileAllowed);
    return performer;
}

void PrintCommands::addPrintTask(PrintTask *task)
{
    auto *item = new PrintStatusItem(task, m_context->dialogParent());
    item->setAttribute(Qt::WA_DeleteOnClose);
    task->performer()->setParent(task);
    // The item closes when the job went out; the reader still learns that it did.
    connect(task, &PrintTask::finished, this, [this, task] { announceDelivery(task); });
    m_queue->enqueue(task);
    if (m_queueArea)
        m_queueArea->addWidget(item);
}

void PrintCommands::announceDelivery(PrintTask *task)
{
    const QSharedPointer<Document> document = task->document();
    QString title = document->title();
    if (title.isEmpty())
        title = QFileInfo(document->url().path()).fileName();
    const QString printer = task->performer()->printerName();
    const int count = int(task->pages().size());
    Q_EMIT statusMessage(ViewerText::tr("Sent %1 pages of \"%2\" to %3").arg(count).arg(title, printer), 10000);
    report(QStringLiteral("Sent %1 pages of document %2 to %3").arg(count).arg(document->url().path(), printer));
}

bool PrintCommands::confirmLargeJob(int pages, AbstractPrintPerformer *performer)
{
    int sheets = pages;
    if (auto *standard = qobject_cast<StandardPrintPerformer *>(performer))
        sheets *= std::max(1, standard->printer()->copyCount());
    const int limit = m_settings ? m_settings->printConfirmAbove() : 50;
    if (sheets <= limit)
        return true;
    return Prompter::ask(m_context->dialogParent(), QMessageBox::Question,
                         ViewerText::tr("This job prints %1 sheets. Print them all?").arg(sheets),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

bool PrintCommands::submit(QList<Job> jobs, bool extendedAllowed, bool fileAllowed)
{
    int longest = 0;
    for (const Job &job : std::as_const(jobs))
        longest = std::max(longest, int(job.pages.size()));
    AbstractPrintPerformer *performer =
        createPrintPerformer(m_context->dialogParent(), extendedAllowed, fileAllowed, longest);
    if (!performer)
        return false;
    // The dialog's range decides which pages go on paper, and so which are
    // recorded; the queue is not told it again.
    if (auto *standard = qobject_cast<StandardPrintPerformer *>(performer)) {
        const PrintRange range = PrintRange::take(standard->printer().data());
        for (Job &job : jobs)
            job.pages = range.apply(job.pages);
        jobs.removeIf([](const Job &job) { return job.pages.isEmpty(); });
        if (jobs.isEmpty()) {
            delete performer;
            nothingToPrint(ViewerText::tr("The pages chosen in the print dialog are not among the pages to print. "
                                          "Nothing is printed."));
            return false;
        }
    }
    int total = 0;
    for (const Job &job : std::as_const(jobs))
        total += int(job.pages.size());
    if (!confirmLargeJob(total, performer)) {
        delete performer;
        return false;
    }
    // Tasks run one after another and each delivers its own job, so each
    // gets a performer of its own, cloned from the one chosen.
    const AbstractPrintPerformer *model = performer;
    for (const Job &job : jobs) {
        AbstractPrintPerformer *own = jobs.size() == 1 ? performer : model->clone();
        model = own;
        const QString path = job.document ? job.document->url().path() : job.url.path();
        report(job.log.arg(path, QString::number(job.shownNumber ? job.shownNumber : int(job.pages.size()))));
        // A document named by its address is opened afresh by its task.
        const QSharedPointer<Document> document = job.document
            ? job.document
            : QSharedPointer<Document>(new Document(m_context->basket()->connection(), job.url), &QObject::deleteLater);
        addPrintTask(new PrintTask(document, job.pages, own, m_context->dialogParent()));
    }
    // With several jobs the chosen performer only served as the model.
    if (jobs.size() != 1)
        delete performer;
    return true;
}

void PrintCommands::nothingToPrint(const QString &why)
{
    Prompter::ask(m_context->dialogParent(), QMessageBox::Warning, why, QMessageBox::Ok);
}

void PrintCommands::print()
{
    const QSharedPointer<Document> document = m_context->document();
    if (!document || !document->printRight())
        return;
    SetOfPagesDialog dialog(document.data(), m_context->dialogParent());
    dialog.setWindowTitle(ViewerText::tr("Select and print"));
    if (Prompter::instance()->exec(dialog) != QDialog::Accepted)
        return;
    const QList<int> pages = dialog.pages();
    if (pages.isEmpty()) {
        nothingToPrint(ViewerText::tr("There is no permitted pages among selection. Cannot print them."));
        return;
    }
    submit({{document, {}, pages, QStringLiteral("Printing %2 pages of document %1")}}, document->printExRight(),
           document->downloadRight());
}

void PrintCommands::printCurrentPage()
{
    const QSharedPointer<Document> document = m_context->document();
    if (!document || !document->printRight())
        return;
    const int page = m_navigator->current();
    if (!document->isPageReadable(page)) {
        nothingToPrint(ViewerText::tr("This page is not permitted for you. Cannot print it."));
        return;
    }
    submit({{document, {}, {page},
             QStringLiteral("Printing current page %2 of document %1"), page}},
           document->printExRight(), document->downloadRight());
}

void PrintCommands::printThumbnails()
{
    const QSharedPointer<Document> document = m_context->document();
    if (!document || !document->printRight())
        return;
    bool refused = false;
    const QList<int> pages = PageSelection::readablePages(m_thumbnails, *document, &refused);
    if (refused) {
        if (pages.isEmpty()) {
            nothingToPrint(ViewerText::tr("There is no permitted pages among selection. Cannot print them."));
            return;
        }
        if (Prompter::ask(m_context->dialogParent(), QMessageBox::Warning,
                          ViewerText::tr("Some of chosen pages are not permitted for you. Only permitted "
                                         "ones will be printed.\nContinue?"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
            != QMessageBox::Yes)
            return;
    }
    if (pages.isEmpty())
        return;
    submit({{document, {}, pages, QStringLiteral("Printing %2 pages of document %1")}}, document->printExRight(),
           document->downloadRight());
}

void PrintCommands::printBasket()
{
    Basket *basket = m_context->basket();
    if (!basket || !basket->connection() || !basket->connection()->printDelegated())
        return;
    // Pages the reader may not read are left out once each task has opened
    // its document and knows the reader's rights there.
    QList<Job> jobs;
    int total = 0;
    for (const QVariant &item : basket->checkedPages()) {
        const QVariantMap map = item.toMap();
        QList<int> pages;
        for (const QString &number : map.value(QStringLiteral("pages")).toStringList())
            pages << number.toInt();
        total += int(pages.size());
        const QUrl url = map.value(QStringLiteral("url")).toUrl();
        jobs.append({{}, url, pages, QStringLiteral("Printing %2 pages of document %1 from basket")});
    }
    if (total == 0) {
        nothingToPrint(ViewerText::tr("There is no permitted pages among selection. Cannot print them."));
        return;
    }
    // The documents' download rights are known only once each task opened
    // its document: a basket is never printed to a file.
    submit(jobs, true, false);
}

bool PrintCommands::printLaunchFilePages(const QSharedPointer<Document> &document, const QStringList &entries)
{
    QList<int> pages;
    for (const QString &entry : entries) {
        const int page = entry.toInt();
        if (document->isPageReadable(page))
            pages << page;
    }
    // A blank sheet for pages the reader may not read would still be paid for.
    if (pages.isEmpty()) {
        nothingToPrint(ViewerText::tr("None of the pages the launch file asks to print is permitted for you. "
                                      "Nothing is printed."));
        return false;
    }
    return submit({{document, {}, pages, QStringLiteral("Printing %2 pages of document %1 from vmo-file")}},
                  document->printExRight(), document->downloadRight());
}
