#pragma once
// Keeps the access registrations of one connection (document opened or
// printed, page viewed or printed) until the server has answered each one:
// sends them one at a time, in the order they were made, ahead of ordinary
// traffic, holds them across a lost connection and sends them again when the
// link is back. What it still holds when the connection goes is handed out
// as undelivered, so that the application can write it down.

#include <QDateTime>
#include <QDeadlineTimer>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>

#include <functional>

namespace Remoting {
class Request;
}

struct Registration
{
    QString method;          // "registerPageAccess" or "registerDocumentAccess"
    QVariantList parameters; // as they go on the wire; empty for one read
                             // back from the outbox (wireParameters())
    QUrl document;           // the document URL, without the action
    QString action;          // "open", "view" or "print"
    int page = 0;            // 0: the whole document
    bool succeeded = true;
    QDateTime time;          // when the reader did it
    QString key;             // its row in the outbox
    QString server;          // host:port of the server it is for
    QString login;           // the login (user@room) it was made under
    int heldJob = 0;         // a print job it waits for (0: none)
    bool documentPassword = false; // the document address carried a password

    // One line for the logs: document, page, action and time.
    QString describe() const;
    // The request's arguments: the ones it was made with, or, for one read
    // back from the outbox (which never keeps a password), rebuilt with the
    // password the connection logged in with.
    QVariantList wireParameters(const QString &password) const;
};
Q_DECLARE_METATYPE(Registration)

class Outbox;
class QTimer;

class Registrar : public QObject
{
    Q_OBJECT
public:
    // Hands a registration's request over when the link can carry it now
    // (true); false leaves it waiting for resume().
    using Sender = std::function<bool(Remoting::Request *)>;

    explicit Registrar(Sender sender, QObject *parent = nullptr);
    ~Registrar() override;

    // Where registrations are kept on disk until answered; without one (or
    // after its first write error) they are kept in memory only.
    void setOutbox(Outbox *outbox);
    // The account the link is logged in with: rows of it left in the outbox
    // (by an earlier run, say) are delivered at the next resume(), and
    // rows read back get this password in their document address.
    void setAccount(const QString &server, const QString &login, const QString &password);

    void add(const Registration &registration);
    // Not yet answered, in the order they are to go; the first may be on
    // its way.
    QList<Registration> pending() const;
    bool isEmpty() const { return m_entries.isEmpty(); }

    // The pause before the re-send after failures attempts in a row: 1 s,
    // doubling, at most 60 s.
    static int retryDelay(int failures);
    static constexpr int LongestPause = 60000;
    // A registration that lost its channel this many times in a row waits
    // the longest pause and lets the others go first.
    static constexpr int KillsBeforeHoldingBack = 3;
    // Tests let the pauses pass faster: the timer waits pause(delay) ms.
    static void setPauseSeam(std::function<int(int)> pause);

public Q_SLOTS:
    // The link is (again) ready: delivers what the outbox holds for the
    // account first, then the first waiting registration.
    void resume();
    // Quitting: what waits for its pause goes now (except a registration
    // that keeps killing its channel).
    void hurry();
    // The print job completed: the registrations it held back may go.
    void release(int job);
    // The print job will never complete (cancelled at the printer): the
    // registrations it held are not made; they leave by notPrinted().
    void drop(int job);
    // Gives up every registration still held. The one on its way leaves by
    // notConfirmed(); the others stay in the outbox, or, without one, leave
    // by undelivered().
    void abandon();

Q_SIGNALS:
    void undelivered(const Registration &registration);
    // Sent, but the answer never came: the server may or may not have it.
    // It stays in the outbox and is sent again.
    void notConfirmed(const Registration &registration);
    // The server answered with a fault: not tried again.
    void refused(const Registration &registration, int code, const QString &message);
    // Left in the outbox for longer than it keeps rows: given up.
    void expired(const Registration &registration);
    void notPrinted(const Registration &registration);
    // Registrations read back from the outbox have all been delivered:
    // count of them, the oldest made at oldest.
    void deliveredLate(int count, const QDateTime &oldest);
    // Nothing is left to register.
    void drained();
    // The server said the login is gone: the registration waits for
    // resume() after the next login.
    void loginLost();

private:
    struct Entry
    {
        Registration registration;
        bool stored = false;    // on disk (or no disk to wait for)
        bool recovered = false; // read back from the outbox
        int failures = 0;       // transient faults in a row
        int kills = 0;          // lost channels in a row
        QDeadlineTimer retryAt; // not sent again before (expired: now)
    };

    void sendFirst();
    void process(Remoting::Request *request);
    void scheduleSend(qint64 wait);
    void takeClaimed(int token, const QList<Registration> &rows, const QList<Registration> &expiredRows);
    int indexOf(const QString &key) const;
    void finishEntry(int index, bool delivered);
    bool outboxWorks() const;
    void claim();

    Sender m_sender;
    QList<Entry> m_entries;
    QPointer<Remoting::Request> m_inFlight;
    QString m_inFlightKey;
    QPointer<Outbox> m_outbox;
    QTimer *m_retryTimer;
    QString m_server;
    QString m_login;
    QString m_password;
    int m_claimToken = 0;
    int m_lateCount = 0;
    QDateTime m_lateOldest;
};
