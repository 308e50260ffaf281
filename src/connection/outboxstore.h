#pragma once
// The outbox's database, worked on a thread of its own so that no write and
// no fsync ever waits on the GUI thread: one SQLite row per access
// registration not yet answered, in WAL mode with synchronous=FULL. Every
// row belongs to one running viewer (its owner); a row whose owner has died
// (a crash, a kill, a power cut) is claimed by the next viewer that logs in
// to its server with its login.

#include "connection/registrar.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class OutboxStore : public QObject
{
    Q_OBJECT
public:
    explicit OutboxStore(QObject *parent = nullptr);
    ~OutboxStore() override;

public Q_SLOTS:
    // Opens (or creates) the database at path for the viewer owner.
    void open(const QString &path, const QString &owner);
    void insert(const Registration &registration);
    void remove(const QString &key);
    // The print job has completed: its rows may go.
    void release(int job);
    // The print job will never complete: its rows leave the outbox.
    void drop(int job);
    // Rows held on print jobs by viewers that are gone: jobState tells the
    // scheduler's state of a job (IPP job-state; 0 when unknown). A job
    // completed frees its rows for the next claim; one cancelled or given
    // up, or held past expiredBefore, takes its rows out (notPrinted).
    void settleHeld(const std::function<int(int)> &jobState, const QDateTime &expiredBefore);
    // Takes over the rows of server and login whose owner is gone and hands
    // out, oldest first, every row of this viewer for that account that is
    // not in hand, held back by a print job, or older than expiredBefore
    // (those leave the outbox as expired).
    void claim(int token, const QString &server, const QString &login, const QSet<QString> &inHand,
               const QDateTime &expiredBefore);
    void close();

Q_SIGNALS:
    void stored(const QString &key);
    void claimed(int token, const QList<Registration> &rows, const QList<Registration> &expired);
    void notPrinted(const QList<Registration> &rows);
    // Emitted for every failed operation; the outbox reports the first.
    void failed(const QString &message);

private:
    bool exec(const QString &statement);
    bool ownerAlive(const QString &owner) const;
    // Takes the rows held on job out of the outbox (older than before
    // only, when it is valid) and returns them.
    QList<Registration> takeHeld(int job, const QDateTime &before = QDateTime());
    QString lockPath(const QString &owner) const;

    QString m_connectionName;
    QString m_owner;
    QString m_folder;
    int m_lockDescriptor = -1;
    bool m_open = false;
};
