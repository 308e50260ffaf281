#pragma once
// The per-user outbox of access registrations: every registration is written
// to disk before it is sent and removed only when the server has answered it,
// so that a crash, a kill or a power cut loses none. The database work runs
// on a thread of its own (OutboxStore); this side keeps the GUI thread's
// books: which rows are in the hands of a registrar of this run, and whether
// the file can be written at all. After the first write error the outbox
// says so once and stops: registrations are then kept in memory only.

#include "connection/registrar.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class OutboxStore;
class QThread;

class Outbox : public QObject
{
    Q_OBJECT
public:
    // Opens (or creates) the database at path; an empty path uses
    // outbox.sqlite in the reader's data folder.
    explicit Outbox(const QString &path = QString(), QObject *parent = nullptr);
    // Waits for the writes handed over so far.
    ~Outbox() override;

    static QString defaultPath();
    QString path() const { return m_path; }
    // False after a write error: nothing more is written.
    bool isAvailable() const { return m_available; }

    // Rows older than this many days are given up as expired when claimed.
    static constexpr int DefaultKeepDays = 30;
    void setKeepDays(int days) { m_keepDays = days; }
    int keepDays() const { return m_keepDays; }

    // Writes the registration (its key is filled in if empty); stored()
    // follows once it is on disk. Returns the key.
    QString store(Registration &registration);
    void remove(const QString &key);
    // A registrar that goes hands back the rows it still holds: they stay
    // on disk for the next claim of their account.
    void letGo(const QList<Registration> &registrations);
    // The print job has completed: the registrations it held back may go.
    void release(int job);
    // The print job will never complete: the registrations it held leave.
    void drop(int job);
    // At start: the registrations held on print jobs by viewers that are
    // gone are settled by asking jobState (IPP job-state of a job, 0 when
    // unknown): a completed job's go out with the next claim, a cancelled
    // or given-up job's, and those held longer than the outbox keeps rows,
    // leave it by notPrinted().
    void settleHeldJobs(const std::function<int(int)> &jobState);
    // Asks for the rows of server and login that no registrar holds;
    // claimed() answers with the same token.
    int claim(const QString &server, const QString &login);
    // Waits until every write handed over so far is on disk.
    void flush();

Q_SIGNALS:
    void stored(const QString &key);
    void claimed(int token, const QList<Registration> &rows, const QList<Registration> &expired);
    // Rows of that account came free in this run (their registrar went).
    void released(const QString &server, const QString &login);
    // Registrations of print jobs that never completed: not made.
    void notPrinted(const QList<Registration> &registrations);
    // The first write error, once.
    void failed(const QString &message);

private:
    void handleFailure(const QString &message);

    QString m_path;
    QThread *m_thread;
    OutboxStore *m_store;
    QSet<QString> m_inHand;
    int m_keepDays = DefaultKeepDays;
    int m_nextToken = 1;
    bool m_available = true;
};
