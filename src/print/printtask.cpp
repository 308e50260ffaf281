#include "print/printtask.h"

#include "connection/connection.h"
#include "connection/customeventtransition.h"
#include "document/document.h"
#include "print/abstractprintperformer.h"
#include "remoting/fault.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <QtStateMachine/QFinalState>
#include <QtStateMachine/QHistoryState>
#include <QtStateMachine/QState>
#include <QtStateMachine/QStateMachine>

#include <algorithm>
#include <functional>

namespace {

// Quiet in a release build; the debug log switches it on.
#ifdef QT_NO_DEBUG
Q_LOGGING_CATEGORY(lcPrint, "vellumo.print", QtInfoMsg)
#else
Q_LOGGING_CATEGORY(lcPrint, "vellumo.print")
#endif

int s_retryInterval = 15000;

QEvent::Type pageReadyEventType()
{
    static const QEvent::Type type = CustomEventTransition::registeredType("PrintTask::pageReady");
    return type;
}

// None of the task's pages may be read by the reader: nothing to print.
QEvent::Type nothingPermittedEventType()
{
    static const QEvent::Type type = CustomEventTransition::registeredType("PrintTask::nothingPermitted");
    return type;
}

QEvent::Type pagesDoneEventType()
{
    static const QEvent::Type type = CustomEventTransition::registeredType("PrintTask::pagesDone");
    return type;
}

// A page-ready event is stale when the page it announced was printed in the
// meantime (a performer that prints at once lets the machine move on before
// the event is read); only a page that is held now moves the task on.
class PageReadyTransition : public CustomEventTransition
{
public:
    PageReadyTransition(std::function<bool()> held, QState *source)
        : CustomEventTransition(pageReadyEventType(), source)
        , m_held(std::move(held))
    {
    }

protected:
    bool eventTest(QEvent *event) override { return CustomEventTransition::eventTest(event) && m_held(); }

private:
    std::function<bool()> m_held;
};

QString pageList(const QList<int> &pages)
{
    QStringList numbers;
    numbers.reserve(pages.size());
    for (int page : pages)
        numbers << QString::number(page);
    return QStringLiteral("(%1)").arg(numbers.join(QStringLiteral(", ")));
}

} // namespace

PrintTask::PrintTask(const QSharedPointer<Document> &document, const QList<int> &pages,
                     AbstractPrintPerformer *performer, QObject *parent)
    : QObject(parent)
    , m_document(document)
    , m_pages(pages)
    , m_performer(performer)
    , m_retryTimer(new QTimer(this))
    , m_machine(new QStateMachine(this))
{
    m_retryTimer->setSingleShot(true);
    m_retryTimer->setInterval(s_retryInterval);
    buildMachine(m_document->state() == Document::Opened);

    connect(m_document.data(), &Document::readyPage, this, &PrintTask::checkPageReadiness);
    connect(m_machine, &QStateMachine::finished, this, &QObject::deleteLater);
    connect(m_performer, qOverload<const QString &>(&AbstractPrintPerformer::error), this,
            &PrintTask::forwardPerformerError);
    qCDebug(lcPrint) << "PrintTask::PrintTask" << m_document->url().path() << m_pages.size() << "pages"
             << qPrintable(pageList(m_pages));
}

PrintTask::~PrintTask()
{
    if (m_pinnedPage > 0)
        m_document->unpinPage(quint32(m_pinnedPage));
    if (m_done > 0)
        qCDebug(lcPrint) << "PrintTask::~PrintTask" << m_document->url().path() << "last page" << m_lastPassed;
    else
        qCDebug(lcPrint) << "PrintTask::~PrintTask" << m_document->url().path();
}

int PrintTask::retryInterval()
{
    return s_retryInterval;
}

void PrintTask::setRetryInterval(int milliseconds)
{
    s_retryInterval = milliseconds;
}

void PrintTask::setState(const QString &text)
{
    m_state = text;
    Q_EMIT stateChanged(text);
}

void PrintTask::buildMachine(bool opened)
{
    m_machine->setGlobalRestorePolicy(QState::DontRestoreProperties);

    auto *print = new QState(m_machine);
    auto *waitConnection = new QState(m_machine);
    auto *openError = new QFinalState(m_machine);
    auto *corrupted = new QFinalState(m_machine);
    auto *printError = new QFinalState(m_machine);
    auto *finished = new QFinalState(m_machine);
    auto *open = new QState(print);
    auto *startPrintJob = new QState(print);
    auto *getPage = new QState(print);
    auto *printPage = new QState(print);
    auto *endPrintJob = new QState(print);
    auto *history = new QHistoryState(QHistoryState::ShallowHistory, print);

    print->setObjectName(QStringLiteral("print"));
    waitConnection->setObjectName(QStringLiteral("waitConnection"));
    openError->setObjectName(QStringLiteral("openError"));
    corrupted->setObjectName(QStringLiteral("corrupted"));
    printError->setObjectName(QStringLiteral("printError"));
    finished->setObjectName(QStringLiteral("finished"));
    open->setObjectName(QStringLiteral("open"));
    startPrintJob->setObjectName(QStringLiteral("startPrintJob"));
    getPage->setObjectName(QStringLiteral("getPage"));
    printPage->setObjectName(QStringLiteral("printPage"));
    endPrintJob->setObjectName(QStringLiteral("endPrintJob"));
    history->setObjectName(QStringLiteral("history"));

    m_machine->setInitialState(print);
    print->setInitialState(opened ? startPrintJob : open);

    // Computed once: a task built on a document not yet open passes an
    // empty title.
    const QString fileName = QFileInfo(m_document->url().path()).fileName();
    const QString title = m_document->title();
    Document *document = m_document.data();
    Connection *connection = m_document->connection().data();

    waitConnection->assignProperty(this, "state", tr("Connection error. Pause before retry..."));
    open->assignProperty(this, "state", tr("Opening document...."));
    getPage->assignProperty(this, "state", tr("Printing"));
    connect(waitConnection, &QState::entered, m_retryTimer, [this] {
        // A server that cannot serve the page is given more time each time.
        const int doubling = std::clamp(m_unavailable - 1, 0, UnavailableTries);
        m_retryTimer->setInterval(s_retryInterval * (1 << doubling));
        m_retryTimer->start();
    });
    connect(waitConnection, &QState::exited, m_retryTimer, &QTimer::stop);
    connect(open, &QState::entered, document, &Document::open);
    connect(startPrintJob, &QState::entered, this, [this, document, fileName, title] {
        // Only the open document knows the reader's rights (a basket job
        // opens it here): pages the reader may not read are left out, and a
        // job left without pages prints and records nothing.
        QList<int> readable;
        for (int page : std::as_const(m_pages))
            if (document->isPageReadable(page))
                readable << page;
        if (readable.size() != m_pages.size()) {
            const bool none = readable.isEmpty();
            m_pages = readable;
            Q_EMIT pagesChanged(int(m_pages.size()));
            if (none) {
                Q_EMIT stateChanged(tr("Print error: %1").arg(tr("no page of this job may be printed")));
                m_machine->postEvent(new QEvent(nothingPermittedEventType()));
                return;
            }
        }
        m_performer->begin(fileName, title);
    });
    connect(getPage, &QState::entered, this, &PrintTask::getPage);
    connect(printPage, &QState::entered, this, &PrintTask::printPage);
    connect(printPage, &QState::exited, this, &PrintTask::advance);
    connect(endPrintJob, &QState::entered, this, &PrintTask::endPrintJob);
    connect(corrupted, &QState::entered, this, [this] {
        m_performer->abort();
        setState(tr("Document is corrupted"));
    });
    connect(openError, &QState::entered, this, [this] { setState(tr("Open error")); });
    // Whatever failed, nothing of the job may still reach the target, and
    // records held for a job the printer gave up are not made.
    connect(printError, &QState::entered, m_performer, &AbstractPrintPerformer::abort);
    connect(printError, &QState::entered, this, [this] {
        if (m_job != 0 && m_document->connection())
            m_document->connection()->dropRegistrations(m_job);
        m_job = 0;
    });
    connect(m_performer, &AbstractPrintPerformer::status, this, &PrintTask::setState);
    connect(m_performer, &AbstractPrintPerformer::submitted, this, [this](int job) {
        m_job = job;
        registerPrintedPages(job);
    });
    for (QAbstractState *failure : {static_cast<QAbstractState *>(openError), static_cast<QAbstractState *>(corrupted),
                                    static_cast<QAbstractState *>(printError)})
        connect(failure, &QState::entered, this, &PrintTask::failed);
    connect(finished, &QState::entered, this, [this] {
        if (m_job == 0)
            registerPrintedPages(0);
        else if (m_document->connection())
            m_document->connection()->releaseRegistrations(m_job);
        m_job = 0;
        Q_EMIT this->finished();
    });

    waitConnection->addTransition(m_retryTimer, &QTimer::timeout, history);
    open->addTransition(document, &Document::opened, startPrintJob);
    open->addTransition(document, &Document::serviceUnavailable, waitConnection);
    open->addTransition(document, &Document::openError, openError);
    startPrintJob->addTransition(m_performer, &AbstractPrintPerformer::began, getPage);
    startPrintJob->addTransition(m_performer, qOverload<>(&AbstractPrintPerformer::error), printError);
    (new CustomEventTransition(nothingPermittedEventType(), startPrintJob))->setTargetState(printError);
    getPage->addTransition(document, &Document::serviceUnavailable, waitConnection);
    getPage->addTransition(document, &Document::corrupted, corrupted);
    getPage->addTransition(this, &PrintTask::pageRefused, printError);
    // A lost connection (-1, -2) is waited out through the connection's
    // closed state, as is a lost login (301) once: the connection logs in
    // again, and a second one on the same page ends the job. An unavailable
    // service (303) is waited out a few times with growing pauses, then
    // ends the job with the server's text. A corrupted document (1002) has
    // its own way; any other fault is the server's answer about the page.
    connect(document, &Document::pageRequestFailed, this,
            [this, getPage](int pageNumber, int code, const QString &message) {
                using Remoting::Fault;
                if (!getPage->active() || atEnd() || m_pages.at(m_position) != pageNumber)
                    return;
                const QString text = message.isEmpty() ? QString::number(code)
                                                       : QStringLiteral("%1 %2").arg(code).arg(message);
                if (code == Fault::ServiceUnavailable) {
                    if (++m_unavailable > UnavailableTries)
                        refusePage(tr("the server could not serve page %1 after %2 tries (%3)")
                                       .arg(pageNumber)
                                       .arg(m_unavailable)
                                       .arg(text));
                    return;
                }
                if (code == Fault::NotLoggedIn) {
                    if (++m_loginLost > 1)
                        refusePage(tr("the server ended the login again while page %1 was fetched (%2)")
                                       .arg(pageNumber)
                                       .arg(text));
                    return;
                }
                if (Fault::isTransient(code) || code == Fault::DocumentCorrupted)
                    return;
                refusePage(tr("page %1 could not be fetched (%2)").arg(pageNumber).arg(code));
            });
    // An empty answer is no page, and asking again would bring the same.
    connect(document, &Document::readyPage, this, [this, getPage](int pageNumber) {
        if (getPage->active() && !atEnd() && m_pages.at(m_position) == pageNumber
            && !m_document->hasPage(quint32(pageNumber)))
            refusePage(tr("page %1 came empty from the server").arg(pageNumber));
    });
    (new PageReadyTransition([this] { return !atEnd() && m_document->hasPage(quint32(m_pages.at(m_position))); },
                             getPage))
        ->setTargetState(printPage);
    (new CustomEventTransition(pagesDoneEventType(), getPage))->setTargetState(endPrintJob);
    printPage->addTransition(m_performer, &AbstractPrintPerformer::printed, getPage);
    printPage->addTransition(m_performer, qOverload<>(&AbstractPrintPerformer::error), printError);
    endPrintJob->addTransition(m_performer, qOverload<>(&AbstractPrintPerformer::error), printError);
    endPrintJob->addTransition(m_performer, &AbstractPrintPerformer::delivered, finished);
    if (connection) {
        open->addTransition(connection, &Connection::closed, waitConnection);
        getPage->addTransition(connection, &Connection::closed, waitConnection);
    }
}

void PrintTask::start()
{
    m_machine->start();
}

void PrintTask::getPage()
{
    if (atEnd()) {
        m_machine->postEvent(new QEvent(pagesDoneEventType()));
        return;
    }
    const int page = m_pages.at(m_position);
    // The document's cache must not drop the page between its arrival and
    // printPage() reading it.
    if (m_pinnedPage != page) {
        if (m_pinnedPage > 0)
            m_document->unpinPage(quint32(m_pinnedPage));
        m_document->pinPage(quint32(page));
        m_pinnedPage = page;
    }
    if (m_document->hasPage(quint32(page)))
        m_machine->postEvent(new QEvent(pageReadyEventType()));
    else
        m_document->sendBackgroundPageRequest(quint32(page));
}

void PrintTask::checkPageReadiness()
{
    if (!atEnd() && m_document->hasPage(quint32(m_pages.at(m_position))))
        m_machine->postEvent(new QEvent(pageReadyEventType()));
}

void PrintTask::printPage()
{
    const int page = m_pages.at(m_position);
    m_performer->print(page, m_document->page(quint32(page)));
    if (m_pinnedPage == page) {
        m_document->unpinPage(quint32(page));
        m_pinnedPage = 0;
    }
}

void PrintTask::advance()
{
    const int page = m_pages.at(m_position);
    m_lastPassed = page;
    m_unavailable = 0;
    m_loginLost = 0;
    ++m_position;
    ++m_done;
    Q_EMIT progress(m_done);
}

// The job counts as printed only once the performer has delivered it: a
// delivery that failed (a hot folder that cannot take the file) ends in the
// print error the reader can see, not in a status item that closes.
void PrintTask::endPrintJob()
{
    m_performer->end();
}

// Registered only now, in list order, once per copy: a job aborted or
// failed before it reached its target put nothing on paper and records no
// page. Held on a scheduler's job, the records wait for it to complete.
void PrintTask::registerPrintedPages(int heldJob)
{
    if (m_position == 0)
        return;
    m_document->registerHeldDocumentPrint(heldJob);
    const int copies = std::max(1, m_performer->copies());
    for (int copy = 0; copy < copies; ++copy)
        for (qsizetype i = 0; i < m_position && i < m_pages.size(); ++i)
            m_document->registerHeldPagePrint(m_pages.at(i), heldJob);
}

void PrintTask::refusePage(const QString &reason)
{
    m_performer->abort();
    Q_EMIT stateChanged(tr("Print error: %1").arg(reason));
    Q_EMIT pageRefused();
}

void PrintTask::forwardPerformerError(const QString &error)
{
    Q_EMIT stateChanged(tr("Print error: %1").arg(error));
}
