#include "connection/registrar.h"

#include "remoting/fault.h"
#include "remoting/request.h"

#include <QDebug>
#include <QTimer>

#include <utility>

QString Registration::describe() const
{
    return QStringLiteral("document %1, page %2, action %3, time %4")
        .arg(document.toString(QUrl::RemoveUserInfo), QString::number(page), action,
             time.toString(Qt::ISODateWithMs));
}

namespace {

// Faults after which the registration may well have been lost on the way
// and is sent again once the link is back: the connection dropped (-1) or
// the time limit ran out (-2).
bool isTransient(int code)
{
    return code == -1 || code == -2;
}

// The server no longer knows the login, which a drop between two channels
// of one session can cause: sent again only after the next login, or the
// same answer would come straight back, again and again.
constexpr int NotLoggedIn = 301;

} // namespace

Registrar::Registrar(Sender sender, QObject *parent)
    : QObject(parent)
    , m_sender(std::move(sender))
{
    qRegisterMetaType<Registration>();
}

Registrar::~Registrar()
{
    abandon();
}

void Registrar::add(const Registration &registration)
{
    m_pending.append(registration);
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
    sendFirst();
}

void Registrar::abandon()
{
    if (m_inFlight) {
        m_inFlight->disconnect(this);
        m_inFlight->cancel();
        m_inFlight = nullptr;
    }
    const QList<Registration> lost = std::exchange(m_pending, {});
    for (const Registration &registration : lost) {
        qWarning("Access registration undelivered: %s", qPrintable(registration.describe()));
        Q_EMIT undelivered(registration);
    }
}

void Registrar::sendFirst()
{
    // One at a time: with two channels, two registrations on their way could
    // reach the server in the wrong order.
    if (m_inFlight || m_pending.isEmpty())
        return;
    const Registration &first = m_pending.constFirst();
    auto *request = new Remoting::Request(this);
    request->setService(QStringLiteral("Document"));
    request->setMethod(first.method);
    for (const QVariant &parameter : first.parameters)
        request->addParameter(parameter);
    // Ahead of the background page fetches, like the document registrations.
    request->setProperty("urgent", true);
    connect(request, qOverload<Remoting::Request *>(&Remoting::Request::finished), this, &Registrar::process);
    connect(request, qOverload<>(&Remoting::Request::finished), request, &QObject::deleteLater);
    connect(request, qOverload<>(&Remoting::Request::cancelled), request, &QObject::deleteLater);
    // Cancelled by whoever held it (a connection giving up its waiting
    // requests): the registration stays first for the next attempt.
    connect(request, qOverload<>(&Remoting::Request::cancelled), this, [this, request] {
        if (m_inFlight == request)
            m_inFlight = nullptr;
    });
    m_inFlight = request;
    if (!m_sender(request)) {
        m_inFlight = nullptr;
        request->disconnect(this);
        request->deleteLater();
    }
}

void Registrar::process(Remoting::Request *request)
{
    if (request != m_inFlight)
        return;
    m_inFlight = nullptr;
    const Remoting::Fault fault = request->fault();
    if (request->faults().isEmpty()) {
        m_pending.removeFirst();
    } else if (isTransient(fault.code())) {
        // Sent again from the event loop if the link still stands (another
        // channel carries on); otherwise when resume() says it is back.
        if (!m_sendQueued) {
            m_sendQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_sendQueued = false;
                sendFirst();
            });
        }
        return;
    } else if (fault.code() == NotLoggedIn) {
        Q_EMIT loginLost();
        return;
    } else {
        const Registration refusedOne = m_pending.takeFirst();
        qWarning("Access registration refused by the server (%d %s): %s", fault.code(),
                 qPrintable(fault.message()), qPrintable(refusedOne.describe()));
        Q_EMIT refused(refusedOne, fault.code(), fault.message());
    }
    if (m_pending.isEmpty())
        Q_EMIT drained();
    else
        sendFirst();
}
