#pragma once
// One print job: a list of pages of one document printed through one
// performer. A state machine opens the document when needed, fetches each
// page through the document in list order and hands it to the performer,
// and rides out a lost connection by pausing and trying again; a server
// that keeps saying it cannot serve a page is asked after growing pauses a
// few times, and a login lost twice on one page ends the job. The document
// print and each page, once per copy, are recorded when the job reached
// paper: at once for a file or folder target, and for a print scheduler's
// job when the scheduler reports it completed (the records wait in the
// outbox, held on the job number, meanwhile; a job cancelled at the printer
// records nothing). It deletes itself when the machine reaches a final
// state. GUI thread only.

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class AbstractPrintPerformer;
class Document;
class QState;
class QStateMachine;
class QTimer;

class PrintTask : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString state READ state WRITE setState)

public:
    // Pages are printed in the order given, repeats included, those the
    // reader may not read left out. The creator
    // makes the task the performer's parent.
    PrintTask(const QSharedPointer<Document> &document, const QList<int> &pages, AbstractPrintPerformer *performer,
              QObject *parent = nullptr);
    ~PrintTask() override;

    QSharedPointer<Document> document() const { return m_document; }
    QList<int> pages() const { return m_pages; }
    AbstractPrintPerformer *performer() const { return m_performer; }
    QStateMachine *machine() const { return m_machine; }

    QString state() const { return m_state; }
    void setState(const QString &text);

    // The pause after a lost connection, 15 s; tests shorten it.
    static int retryInterval();
    static void setRetryInterval(int milliseconds);
    // How often one page may be answered "service unavailable" (303) before
    // the job fails; the pause before each new try doubles.
    static constexpr int UnavailableTries = 4;

Q_SIGNALS:
    void stateChanged();
    void stateChanged(const QString &text);
    void progress(int done);
    // Pages the reader may not read were left out once the document was open.
    void pagesChanged(int count);
    // All pages went to the performer and the job was delivered.
    void finished();
    // The server refused the page the task waits for (not a lost
    // connection, which is waited out), or answered it empty: the job stops.
    void pageRefused();
    // The job ended without reaching its target (open error, corrupted
    // document, print error); the last state text says why.
    void failed();

public Q_SLOTS:
    void start();

protected Q_SLOTS:
    void getPage();
    void checkPageReadiness();
    void printPage();
    void advance();
    void forwardPerformerError(const QString &error);

private:
    void buildMachine(bool opened);
    void endPrintJob();
    void registerPrintedPages(int heldJob);
    void refusePage(const QString &reason);
    bool atEnd() const { return m_position >= m_pages.size(); }

    QSharedPointer<Document> m_document;
    QList<int> m_pages;
    // The page this task keeps pinned in the document's cache between asking
    // for it and reading it; 0 when none.
    int m_pinnedPage = 0;
    int m_position = 0;
    int m_done = 0;
    int m_lastPassed = 0;
    // 303 and 301 answers for the page at the current position.
    int m_unavailable = 0;
    int m_loginLost = 0;
    // The print scheduler's job the records wait for; 0 when none.
    int m_job = 0;
    AbstractPrintPerformer *m_performer;
    QTimer *m_retryTimer;
    QString m_state;
    QStateMachine *m_machine;
};
