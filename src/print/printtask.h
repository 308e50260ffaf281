#pragma once
// One print job: a list of pages of one document printed through one
// performer. A state machine opens the document when needed, registers the
// document print, fetches each page through the document in list order and
// hands it to the performer, registers the pages as printed once the
// performer delivered the job, and rides out a lost connection by pausing
// and trying again. It deletes itself when the machine reaches a final state.
// GUI thread only.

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
    void registerPrintedPages();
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
    AbstractPrintPerformer *m_performer;
    QTimer *m_retryTimer;
    QString m_state;
    QStateMachine *m_machine;
};
