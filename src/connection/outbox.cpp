#include "connection/outbox.h"

#include "connection/outboxstore.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

Outbox::Outbox(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path.isEmpty() ? defaultPath() : path)
    , m_thread(new QThread(this))
    , m_store(new OutboxStore)
{
    qRegisterMetaType<Registration>();
    qRegisterMetaType<QList<Registration>>();
    m_thread->setObjectName(QStringLiteral("outbox"));
    m_store->moveToThread(m_thread);
    connect(m_store, &OutboxStore::stored, this, &Outbox::stored);
    // Two registrars of this run that ask for one account at once must not
    // both get its rows: whatever one already holds is not handed out again.
    connect(m_store, &OutboxStore::claimed, this,
            [this](int token, const QList<Registration> &rows, const QList<Registration> &expired) {
                QList<Registration> free;
                for (const Registration &row : rows) {
                    if (!m_inHand.contains(row.key)) {
                        m_inHand.insert(row.key);
                        free.append(row);
                    }
                }
                Q_EMIT claimed(token, free, expired);
            });
    connect(m_store, &OutboxStore::failed, this, &Outbox::handleFailure);
    connect(m_store, &OutboxStore::notPrinted, this, &Outbox::notPrinted);
    m_thread->start();
    // The owner names this run; its lock lives as long as the process.
    const QString owner = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QMetaObject::invokeMethod(m_store, [store = m_store, path = m_path, owner] { store->open(path, owner); });
}

Outbox::~Outbox()
{
    QMetaObject::invokeMethod(m_store, &OutboxStore::close, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    // Its thread has ended: a deleteLater posted there would never run.
    delete m_store;
}

QString Outbox::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("outbox.sqlite"));
}

QString Outbox::store(Registration &registration)
{
    if (registration.key.isEmpty())
        registration.key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_inHand.insert(registration.key);
    if (m_available) {
        const Registration copy = registration;
        QMetaObject::invokeMethod(m_store, [store = m_store, copy] { store->insert(copy); });
    }
    return registration.key;
}

void Outbox::remove(const QString &key)
{
    m_inHand.remove(key);
    if (m_available)
        QMetaObject::invokeMethod(m_store, [store = m_store, key] { store->remove(key); });
}

void Outbox::letGo(const QList<Registration> &registrations)
{
    QSet<QPair<QString, QString>> accounts;
    for (const Registration &registration : registrations) {
        if (m_inHand.remove(registration.key))
            accounts.insert({registration.server, registration.login});
    }
    for (const auto &account : std::as_const(accounts))
        Q_EMIT released(account.first, account.second);
}

void Outbox::release(int job)
{
    if (m_available)
        QMetaObject::invokeMethod(m_store, [store = m_store, job] { store->release(job); });
}

void Outbox::drop(int job)
{
    if (m_available)
        QMetaObject::invokeMethod(m_store, [store = m_store, job] { store->drop(job); });
}

void Outbox::settleHeldJobs(const std::function<int(int)> &jobState)
{
    const QDateTime expiredBefore = QDateTime::currentDateTime().addDays(-m_keepDays);
    if (m_available)
        QMetaObject::invokeMethod(m_store, [store = m_store, jobState, expiredBefore] {
            store->settleHeld(jobState, expiredBefore);
        });
}

int Outbox::claim(const QString &server, const QString &login)
{
    const int token = m_nextToken++;
    const QDateTime expiredBefore = QDateTime::currentDateTime().addDays(-m_keepDays);
    QMetaObject::invokeMethod(m_store, [store = m_store, token, server, login, inHand = m_inHand, expiredBefore] {
        store->claim(token, server, login, inHand, expiredBefore);
    });
    return token;
}

void Outbox::flush()
{
    QMetaObject::invokeMethod(m_store, [] {}, Qt::BlockingQueuedConnection);
}

void Outbox::handleFailure(const QString &message)
{
    if (!m_available)
        return;
    m_available = false;
    qWarning("The outbox %s cannot be written (%s): access registrations are kept in memory only",
             qPrintable(m_path), qPrintable(message));
    Q_EMIT failed(message);
}
