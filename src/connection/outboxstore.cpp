#include "connection/outboxstore.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QUrl>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <limits>

namespace {

// How long a write waits for another viewer's write to the same file.
constexpr int BusyTimeout = 5000;

QString lastError(const QSqlQuery &query)
{
    return query.lastError().text();
}

} // namespace

OutboxStore::OutboxStore(QObject *parent)
    : QObject(parent)
    , m_connectionName(QStringLiteral("outbox-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

OutboxStore::~OutboxStore()
{
    close();
}

QString OutboxStore::lockPath(const QString &owner) const
{
    return QDir(m_folder).filePath(QStringLiteral("outbox-%1.lock").arg(owner));
}

void OutboxStore::open(const QString &path, const QString &owner)
{
    m_owner = owner;
    m_folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(m_folder)) {
        Q_EMIT failed(QStringLiteral("cannot create the folder %1").arg(m_folder));
        return;
    }
    // The owner's lock says this viewer is alive. The kernel lets go of it
    // when the process ends however it ends, so a viewer killed outright
    // leaves its rows to the next one.
    m_lockDescriptor = ::open(QFile::encodeName(lockPath(owner)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockDescriptor < 0 || ::flock(m_lockDescriptor, LOCK_EX | LOCK_NB) != 0) {
        Q_EMIT failed(QStringLiteral("cannot lock %1").arg(lockPath(owner)));
        return;
    }

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeout));
    if (!db.open()) {
        Q_EMIT failed(db.lastError().text());
        return;
    }
    m_open = exec(QStringLiteral("PRAGMA journal_mode=WAL")) && exec(QStringLiteral("PRAGMA synchronous=FULL"))
          && exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(BusyTimeout))
          && exec(QStringLiteral("CREATE TABLE IF NOT EXISTS registrations ("
                                 " key TEXT NOT NULL UNIQUE,"
                                 " server TEXT NOT NULL,"
                                 " login TEXT NOT NULL,"
                                 " method TEXT NOT NULL,"
                                 " document TEXT NOT NULL,"
                                 " document_password INTEGER NOT NULL,"
                                 " action TEXT NOT NULL,"
                                 " page INTEGER NOT NULL,"
                                 " succeeded INTEGER NOT NULL,"
                                 " viewed INTEGER NOT NULL,"
                                 " held_job INTEGER NOT NULL DEFAULT 0,"
                                 " owner TEXT NOT NULL)"))
          && exec(QStringLiteral("CREATE INDEX IF NOT EXISTS registrations_account"
                                 " ON registrations (server, login, owner)"));
}

bool OutboxStore::exec(const QString &statement)
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (query.exec(statement))
        return true;
    Q_EMIT failed(lastError(query));
    return false;
}

void OutboxStore::insert(const Registration &registration)
{
    if (!m_open)
        return;
    // The password stays out of the file: the row keeps only whether the
    // address had one.
    QUrl document = registration.document;
    const bool password = !document.password().isEmpty();
    document.setPassword(QString());
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("INSERT INTO registrations (key, server, login, method, document, document_password,"
                                 " action, page, succeeded, viewed, held_job, owner)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(registration.key);
    query.addBindValue(registration.server);
    query.addBindValue(registration.login);
    query.addBindValue(registration.method);
    query.addBindValue(document.toString(QUrl::FullyEncoded));
    query.addBindValue(int(password));
    query.addBindValue(registration.action);
    query.addBindValue(registration.page);
    query.addBindValue(int(registration.succeeded));
    query.addBindValue(registration.time.toMSecsSinceEpoch());
    query.addBindValue(registration.heldJob);
    query.addBindValue(m_owner);
    if (!query.exec()) {
        Q_EMIT failed(lastError(query));
        return;
    }
    Q_EMIT stored(registration.key);
}

void OutboxStore::remove(const QString &key)
{
    if (!m_open)
        return;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("DELETE FROM registrations WHERE key = ?"));
    query.addBindValue(key);
    if (!query.exec())
        Q_EMIT failed(lastError(query));
}

void OutboxStore::release(int job)
{
    if (!m_open || job == 0)
        return;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("UPDATE registrations SET held_job = 0 WHERE held_job = ?"));
    query.addBindValue(job);
    if (!query.exec())
        Q_EMIT failed(lastError(query));
}

void OutboxStore::drop(int job)
{
    if (!m_open || job == 0)
        return;
    takeHeld(job);
}

QList<Registration> OutboxStore::takeHeld(int job, const QDateTime &before)
{
    QList<Registration> rows;
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    QSqlQuery select(db);
    select.prepare(QStringLiteral("SELECT key, method, document, action, page, succeeded, viewed, server, login"
                                  " FROM registrations WHERE held_job = ? AND viewed < ?"));
    select.addBindValue(job);
    select.addBindValue(before.isValid() ? before.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max());
    if (!select.exec()) {
        Q_EMIT failed(lastError(select));
        return rows;
    }
    while (select.next()) {
        Registration registration;
        registration.key = select.value(0).toString();
        registration.method = select.value(1).toString();
        registration.document = QUrl(select.value(2).toString(), QUrl::StrictMode);
        registration.action = select.value(3).toString();
        registration.page = select.value(4).toInt();
        registration.succeeded = select.value(5).toBool();
        registration.time = QDateTime::fromMSecsSinceEpoch(select.value(6).toLongLong());
        registration.server = select.value(7).toString();
        registration.login = select.value(8).toString();
        registration.heldJob = job;
        rows.append(registration);
    }
    for (const Registration &registration : std::as_const(rows))
        remove(registration.key);
    return rows;
}

void OutboxStore::settleHeld(const std::function<int(int)> &jobState, const QDateTime &expiredBefore)
{
    if (!m_open)
        return;
    QSqlQuery held(QSqlDatabase::database(m_connectionName, false));
    if (!held.exec(QStringLiteral("SELECT DISTINCT held_job, owner FROM registrations WHERE held_job <> 0"))) {
        Q_EMIT failed(lastError(held));
        return;
    }
    QMap<int, bool> jobs; // job → a running viewer follows it
    while (held.next()) {
        const int job = held.value(0).toInt();
        const QString owner = held.value(1).toString();
        jobs[job] = jobs.value(job) || (owner != m_owner && ownerAlive(owner));
    }
    held.finish();
    QList<Registration> notPrintedRows;
    for (auto it = jobs.cbegin(); it != jobs.cend(); ++it) {
        if (it.value())
            continue;
        // IPP job states: 7 cancelled, 8 aborted, 9 completed.
        const int state = jobState(it.key());
        if (state == 9)
            release(it.key());
        else if (state == 7 || state == 8)
            notPrintedRows += takeHeld(it.key());
        else
            notPrintedRows += takeHeld(it.key(), expiredBefore);
    }
    if (!notPrintedRows.isEmpty())
        Q_EMIT notPrinted(notPrintedRows);
}

bool OutboxStore::ownerAlive(const QString &owner) const
{
    const QByteArray path = QFile::encodeName(lockPath(owner));
    const int descriptor = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool alive = ::flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    if (!alive)
        ::unlink(path.constData());
    ::close(descriptor);
    return alive;
}

void OutboxStore::claim(int token, const QString &server, const QString &login, const QSet<QString> &inHand,
                        const QDateTime &expiredBefore)
{
    QList<Registration> rows;
    QList<Registration> expired;
    if (!m_open) {
        Q_EMIT claimed(token, rows, expired);
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    // One viewer at a time takes over a dead one's rows: the write lock is
    // taken before the owners are looked at.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        Q_EMIT claimed(token, rows, expired);
        return;
    }
    QSqlQuery owners(db);
    owners.prepare(QStringLiteral("SELECT DISTINCT owner FROM registrations WHERE server = ? AND login = ? AND owner <> ?"));
    owners.addBindValue(server);
    owners.addBindValue(login);
    owners.addBindValue(m_owner);
    QStringList orphaned;
    if (owners.exec()) {
        while (owners.next()) {
            const QString owner = owners.value(0).toString();
            if (!ownerAlive(owner))
                orphaned.append(owner);
        }
    }
    for (const QString &owner : std::as_const(orphaned)) {
        QSqlQuery take(db);
        take.prepare(QStringLiteral("UPDATE registrations SET owner = ? WHERE owner = ?"));
        take.addBindValue(m_owner);
        take.addBindValue(owner);
        if (!take.exec())
            Q_EMIT failed(lastError(take));
    }
    exec(QStringLiteral("COMMIT"));

    QSqlQuery select(db);
    select.prepare(QStringLiteral("SELECT key, method, document, document_password, action, page, succeeded, viewed"
                                  " FROM registrations WHERE server = ? AND login = ? AND owner = ? AND held_job = 0"
                                  " ORDER BY viewed, rowid"));
    select.addBindValue(server);
    select.addBindValue(login);
    select.addBindValue(m_owner);
    if (!select.exec()) {
        Q_EMIT failed(lastError(select));
        Q_EMIT claimed(token, rows, expired);
        return;
    }
    while (select.next()) {
        Registration registration;
        registration.key = select.value(0).toString();
        if (inHand.contains(registration.key))
            continue;
        registration.method = select.value(1).toString();
        registration.document = QUrl(select.value(2).toString(), QUrl::StrictMode);
        registration.documentPassword = select.value(3).toBool();
        registration.action = select.value(4).toString();
        registration.page = select.value(5).toInt();
        registration.succeeded = select.value(6).toBool();
        registration.time = QDateTime::fromMSecsSinceEpoch(select.value(7).toLongLong());
        registration.server = server;
        registration.login = login;
        (registration.time < expiredBefore ? expired : rows).append(registration);
    }
    for (const Registration &registration : std::as_const(expired))
        remove(registration.key);
    Q_EMIT claimed(token, rows, expired);
}

void OutboxStore::close()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    m_open = false;
    if (m_lockDescriptor >= 0) {
        // Closed, not removed: a file removed under a viewer starting now
        // could leave two owners believing they hold one lock.
        ::close(m_lockDescriptor);
        m_lockDescriptor = -1;
    }
}
