#pragma once
// The viewer's print commands: a typed range, the current page, the selected
// thumbnails, the checked basket pages, and the pages a launch file asks
// for. Each chooses a print target, builds a print task and hands it to the
// viewer's print queue, whose status items stack in the print-queue tab.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QUrl>

class AbstractPrintPerformer;
class CommandContext;
class Document;
class Navigator;
class PrintLiteManager;
class PrintTask;
class QAbstractItemView;
class QLayout;
class QWidget;
class VellumoSettings;
namespace Diagnostics {
class EventLog;
}

class PrintCommands : public QObject
{
    Q_OBJECT

public:
    // The context gives the document, the basket and the dialogs' parent,
    // the navigator the current page, the thumbnails view the selection;
    // the queue area takes status items. None is owned.
    PrintCommands(CommandContext *context, Navigator *navigator, QAbstractItemView *thumbnails, QLayout *queueArea,
                  QObject *parent = nullptr);

    void setServices(VellumoSettings *settings, Diagnostics::EventLog *eventLog);
    PrintLiteManager *queue() const { return m_queue; }

    // Lets the reader choose where to print: an extended target when the
    // settings offer one and extendedAllowed, otherwise a system printer
    // through the print dialog, which offers "Print to File" only when
    // fileAllowed (the reader may download the document) and counts the
    // job's pages 1 to pageCount. Null when cancelled or nothing is usable.
    AbstractPrintPerformer *createPrintPerformer(QWidget *parent, bool extendedAllowed, bool fileAllowed = false,
                                                 int pageCount = 1);
    // Shows the task in the queue area and queues it; the task takes its
    // performer as a child.
    void addPrintTask(PrintTask *task);

    // The launch file's pages, readable ones only, repeats kept; false when
    // none is readable (the reader is told, nothing is asked or recorded) or
    // no print target was chosen.
    bool printLaunchFilePages(const QSharedPointer<Document> &document, const QStringList &entries);

Q_SIGNALS:
    // For the status line; a timeout of 0 keeps it.
    void statusMessage(const QString &text, int timeout);

public Q_SLOTS:
    void print();
    void printCurrentPage();
    void printThumbnails();
    void printBasket();

private:
    AbstractPrintPerformer *chooseExtendedTarget(QWidget *parent);
    // An item list; empty when cancelled.
    QString chooseItem(QWidget *parent, const QStringList &items);
    void warn(QWidget *parent, const QString &problem, const QString &advice);
    void report(const QString &message) const;
    // One document's pages to print: an open document, or one a task opens
    // by its address; log is what the event log says of it, %1 the
    // document's path, %2 shownNumber or else the count of pages printed.
    struct Job {
        QSharedPointer<Document> document;
        QUrl url;
        QList<int> pages;
        QString log;
        int shownNumber = 0;
    };
    // Every print command ends here: the reader chooses a target, a job of
    // many sheets asks first, then each job is logged and queued with a
    // performer of its own. False when nothing was queued.
    // The pages the print dialog's range keeps are printed, fileAllowed
    // lets the dialog print to a file.
    bool submit(QList<Job> jobs, bool extendedAllowed, bool fileAllowed);
    // A job of more sheets than the machine-wide limit asks first; false
    // when the reader declined.
    bool confirmLargeJob(int pages, AbstractPrintPerformer *performer);
    void nothingToPrint(const QString &why);
    void announceDelivery(PrintTask *task);

    CommandContext *m_context;
    Navigator *m_navigator;
    QPointer<QAbstractItemView> m_thumbnails;
    QPointer<QLayout> m_queueArea;
    PrintLiteManager *m_queue;
    VellumoSettings *m_settings = nullptr;
    QPointer<Diagnostics::EventLog> m_eventLog;
};
