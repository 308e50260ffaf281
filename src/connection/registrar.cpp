#include "connection/registrar.h"

#include "connection/outbox.h"
#include "remoting/fault.h"
#include "remoting/request.h"

#include <QDebug>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#include <utility>

QString Registration::describe() const
{
    return QStringLiteral("document %1, page %2, action %3, time %4")
        .arg(document.toString(QUrl::RemoveUserInfo), QString::number(page), action,
             time.toString(Qt::ISODateWithMs));
}

QVariantList Registration::wireParameters(const QString &password) const
{
    if (!parameters.isEmpty())
        return parameters;
    QUrl url = document;
    if (documentPassword)
        url.setPassword(password);
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("action"), action);
    url.setQuery(query);
    if (method == QLatin1String("registerPageAccess"))
        return {url, quint32(page), succeeded};
    return {url, succeeded};
}

namespace {

// The server no longer knows the login, which a drop between two channels
// of one session can cause: sent again only after the next login, or the
// same answer would come straight back, again and again.
constexpr int NotLoggedIn = Remoting::Fault::NotLoggedIn;

std::function<int(int)> &pauseSeam()
{
    static std::function<int(int)> pause;
    return pause;
}

} // namespace

Registrar::Registrar(Sender sender, QObject *parent)
    : QObject(parent)
    , m_sender(std::move(sender))
    , m_retryTimer(new QTimer(this))
{
    qRegisterMetaType<Registration>();
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &Registrar::sendFirst);
}

Registrar::~Registrar()
{
    abandon();
}

int Registrar::retryDelay(int failures)
{
    if (failures <= 1)
        return 1000;
    return failures > 7 ? LongestPause : std::min(LongestPause, 1000 << (failures - 1));
}

void Registrar::setPauseSeam(std::function<int(int)> pause)
{
    pauseSeam() = std::move(pause);
}

void Registrar::setOutbox(Outbox *outbox)
{
    if (m_outbox)
        m_outbox->disconnect(this);
    m_outbox = outbox;
    if (!outbox)
        return;
    connect(outbox, &Outbox::stored, this, [this](const QString &key) {
        const int index = indexOf(key);
        if (index >= 0) {
            m_entries[index].stored = true;
            sendFirst();
        }
    });
    connect(outbox, &Outbox::claimed, this, &Registrar::takeClaimed);
    // The disk is gone: what waited to be written goes out as it is.
    connect(outbox, &Outbox::failed, this, [this] {
        for (Entry &entry : m_entries)
            entry.stored = true;
        sendFirst();
    });
    connect(outbox, &Outbox::released, this, [this](const QString &server, const QString &login) {
        if (server == m_server && login == m_login)
            claim();
    });
}

void Registrar::setAccount(const QString &server, const QString &login, const QString &password)
{
    m_server = server;
    m_login = login;
    m_password = password;
}

bool Registrar::outboxWorks() const
{
    return m_outbox && m_outbox->isAvailable();
}

QList<Registration> Registrar::pending() const
{
    QList<Registration> registrations;
    registrations.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        registrations.append(entry.registration);
    return registrations;
}

int Registrar::indexOf(const QString &key) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).registration.key == key)
            return i;
    }
    return -1;
}

void Registrar::add(const Registration &registration)
{
    Entry entry;
    entry.registration = registration;
    // Named even when nothing is written: the one on its way is told apart
    // by its key.
    if (entry.registration.key.isEmpty())
        entry.registration.key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (outboxWorks())
        m_outbox->store(entry.registration);
    else
        entry.stored = true;
    m_entries.append(entry);
    sendFirst();
}

void Registrar::claim()
{
    if (!outboxWorks() || m_server.isEmpty() || m_claimToken)
        return;
    m_claimToken = m_outbox->claim(m_server, m_login);
}

void Registrar::takeClaimed(int token, const QList<Registration> &rows, const QList<Registration> &expiredRows)
{
    if (token != m_claimToken)
        return;
    m_claimToken = 0;
    for (const Registration &registration : expiredRows) {
        qWarning("Access registration expired in the outbox: %s", qPrintable(registration.describe()));
        Q_EMIT expired(registration);
    }
    // Older than anything made in this run: they go first, oldest first.
    QList<Entry> recovered;
    for (const Registration &registration : rows) {
        if (indexOf(registration.key) >= 0)
            continue;
        Entry entry;
        entry.registration = registration;
        entry.stored = true;
        entry.recovered = true;
        recovered.append(entry);
    }
    int firstNew = 0;
    while (firstNew < m_entries.size() && m_entries.at(firstNew).recovered)
        ++firstNew;
    for (int i = 0; i < recovered.size(); ++i)
        m_entries.insert(firstNew + i, recovered.at(i));
    sendFirst();
}

void Registrar::resume()
{
    // A request still alive here was forgotten by a pool that closed
    // without a word; it cannot be answered any more.
    if (m_inFlight) {
        Remoting::Request *stale = m_inFlight;
        m_inFlight = nullptr;
        stale->disconnect(this);
        stale->deleteLater();
    }
    claim();
    sendFirst();
}

void Registrar::hurry()
{
    for (Entry &entry : m_entries) {
        if (entry.kills < KillsBeforeHoldingBack)
            entry.retryAt = QDeadlineTimer();
    }
    sendFirst();
}

void Registrar::release(int job)
{
    if (job == 0)
        return;
    for (Entry &entry : m_entries) {
        if (entry.registration.heldJob == job)
            entry.registration.heldJob = 0;
    }
    if (m_outbox)
        m_outbox->release(job);
    sendFirst();
}

void Registrar::drop(int job)
{
    if (job == 0)
        return;
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries.at(i).registration.heldJob != job)
            continue;
        const Registration registration = m_entries.takeAt(i).registration;
        qWarning("Access registration not made, its print job never completed: %s",
                 qPrintable(registration.describe()));
        Q_EMIT notPrinted(registration);
    }
    if (m_outbox)
        m_outbox->drop(job);
}

void Registrar::abandon()
{
    m_retryTimer->stop();
    QString unconfirmed;
    if (m_inFlight) {
        // Handed over, so possibly on the wire: the server may have it.
        m_inFlight->disconnect(this);
        m_inFlight->cancel();
        m_inFlight = nullptr;
        unconfirmed = m_inFlightKey;
    }
    const QList<Entry> left = std::exchange(m_entries, {});
    QList<Registration> kept;
    for (const Entry &entry : left) {
        const Registration &registration = entry.registration;
        if (!unconfirmed.isEmpty() && registration.key == unconfirmed) {
            qWarning("Access registration not confirmed: %s", qPrintable(registration.describe()));
            Q_EMIT notConfirmed(registration);
        } else if (!outboxWorks()) {
            qWarning("Access registration undelivered: %s", qPrintable(registration.describe()));
            Q_EMIT undelivered(registration);
            continue;
        } else {
            qInfo("Access registration kept in the outbox for the next connection: %s",
                  qPrintable(registration.describe()));
        }
        kept.append(registration);
    }
    if (m_outbox)
        m_outbox->letGo(kept);
}

void Registrar::scheduleSend(qint64 wait)
{
    if (!m_retryTimer->isActive() || m_retryTimer->remainingTime() > wait)
        m_retryTimer->start(int(wait));
}

void Registrar::sendFirst()
{
    // One at a time: with two channels, two registrations on their way could
    // reach the server in the wrong order. Nothing new goes while the
    // outbox is asked for older ones.
    if (m_inFlight || m_claimToken)
        return;
    qint64 wake = -1;
    int chosen = -1;
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries.at(i);
        // Written in order: the ones behind are not on disk either.
        if (!entry.stored)
            break;
        if (entry.registration.heldJob != 0)
            continue;
        if (!entry.retryAt.hasExpired()) {
            const qint64 left = entry.retryAt.remainingTime();
            wake = wake < 0 ? left : std::min(wake, left);
            // One that keeps killing its channel lets the others pass;
            // any other keeps its place, and the ones behind wait with it.
            if (entry.kills >= KillsBeforeHoldingBack)
                continue;
            break;
        }
        chosen = i;
        break;
    }
    if (wake >= 0)
        scheduleSend(wake);
    if (chosen < 0)
        return;

    const Entry &first = m_entries.at(chosen);
    auto *request = new Remoting::Request(this);
    request->setService(QStringLiteral("Document"));
    request->setMethod(first.registration.method);
    for (const QVariant &parameter : first.registration.wireParameters(m_password))
        request->addParameter(parameter);
    // Ahead of the background page fetches, like the document registrations;
    // ones left from before wait behind the page the reader waits for.
    request->setUrgent(!first.recovered);
    connect(request, qOverload<Remoting::Request *>(&Remoting::Request::finished), this, &Registrar::process);
    connect(request, qOverload<>(&Remoting::Request::finished), request, &QObject::deleteLater);
    connect(request, qOverload<>(&Remoting::Request::cancelled), request, &QObject::deleteLater);
    // Cancelled by whoever held it (a connection giving up its waiting
    // requests): the registration stays where it is for the next attempt.
    connect(request, qOverload<>(&Remoting::Request::cancelled), this, [this, request] {
        if (m_inFlight == request)
            m_inFlight = nullptr;
    });
    m_inFlight = request;
    m_inFlightKey = first.registration.key;
    if (!m_sender(request)) {
        m_inFlight = nullptr;
        request->disconnect(this);
        request->deleteLater();
    }
}

void Registrar::finishEntry(int index, bool delivered)
{
    const Entry entry = m_entries.takeAt(index);
    if (m_outbox)
        m_outbox->remove(entry.registration.key);
    if (!entry.recovered || !delivered)
        return;
    ++m_lateCount;
    if (!m_lateOldest.isValid() || entry.registration.time < m_lateOldest)
        m_lateOldest = entry.registration.time;
    for (const Entry &other : std::as_const(m_entries)) {
        if (other.recovered)
            return;
    }
    Q_EMIT deliveredLate(std::exchange(m_lateCount, 0), std::exchange(m_lateOldest, QDateTime()));
}

void Registrar::process(Remoting::Request *request)
{
    if (request != m_inFlight)
        return;
    m_inFlight = nullptr;
    const int index = indexOf(m_inFlightKey);
    if (index < 0)
        return;
    const Remoting::Fault fault = request->fault();
    if (request->faults().isEmpty()) {
        finishEntry(index, true);
    } else if (fault.isTransient()) {
        // Its own pause, growing while the failures go on; the link's own
        // back-off paces a link that is down.
        Entry &entry = m_entries[index];
        ++entry.failures;
        entry.kills = fault.code() == Remoting::Fault::ConnectionLost ? entry.kills + 1 : 0;
        const int delay = entry.kills >= KillsBeforeHoldingBack ? LongestPause : retryDelay(entry.failures);
        const std::function<int(int)> &pause = pauseSeam();
        entry.retryAt = QDeadlineTimer(pause ? pause(delay) : delay);
        // From the event loop: the request is still being finished by the
        // pool. The next turn looks again: the ones behind may go past one
        // held back.
        scheduleSend(0);
        return;
    } else if (fault.code() == NotLoggedIn) {
        Q_EMIT loginLost();
        return;
    } else {
        const Registration refusedOne = m_entries.at(index).registration;
        finishEntry(index, false);
        qWarning("Access registration refused by the server (%d %s): %s", fault.code(),
                 qPrintable(fault.message()), qPrintable(refusedOne.describe()));
        Q_EMIT refused(refusedOne, fault.code(), fault.message());
    }
    if (m_entries.isEmpty())
        Q_EMIT drained();
    else
        sendFirst();
}
