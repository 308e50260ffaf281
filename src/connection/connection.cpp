#include "connection/connection.h"

#include "config/secretstore.h"
#include "config/vellumosettings.h"
#include "connection/customeventtransition.h"
#include "remoting/channelpool.h"
#include "remoting/fault.h"
#include "remoting/request.h"

#include <QAuthenticator>
#include <QtStateMachine/QSignalTransition>
#include <QtStateMachine/QState>
#include <QtStateMachine/QStateMachine>

namespace {

QEvent::Type connectEventType()
{
    static const QEvent::Type type = CustomEventTransition::registeredType("Connection::connect");
    return type;
}

} // namespace

Connection::Connection(const ServerConfiguration &configuration, QObject *parent)
    : QObject(parent)
    , m_pool(new Remoting::ChannelPool(this))
    , m_configuration(configuration)
    , m_url(configuration.url())
    , m_machine(new QStateMachine(this))
    , m_closed(new QState(m_machine))
    , m_connecting(new QState(m_machine))
    , m_established(new QState(m_machine))
{
    m_pool->setMaxChannelCount(VellumoSettings().maxChannelCount());
    m_pool->setUrl(m_url);
    m_pool->setProxy(m_configuration.proxy());

    m_closed->setObjectName(QStringLiteral("closed"));
    m_connecting->setObjectName(QStringLiteral("connecting"));
    m_established->setObjectName(QStringLiteral("established"));
    m_machine->setGlobalRestorePolicy(QState::RestoreProperties);

    auto *connect = new CustomEventTransition(connectEventType(), m_closed);
    connect->setTargetState(m_connecting);
    m_connecting->addTransition(m_pool, &Remoting::ChannelPool::disconnected, m_closed);
    m_connecting->addTransition(this, qOverload<>(&Connection::authenticated), m_established);
    m_established->addTransition(m_pool, &Remoting::ChannelPool::disconnected, m_closed);

    QObject::connect(m_closed, &QState::entered, this, &Connection::closed);
    QObject::connect(m_connecting, &QState::entered, this, &Connection::sendVersionRequest);
    // The property turns true only after the waiting requests have gone, so
    // that a request sent by a listener of established() queues behind them.
    QObject::connect(m_established, &QState::entered, this, [this] {
        Q_EMIT established();
        sendWaitingRequests();
        setEstablished(true);
    });
    QObject::connect(m_established, &QState::exited, this, [this] {
        cancelWaitingRequests();
        setEstablished(false);
    });

    m_machine->setInitialState(m_closed);
    // The machine enters its first state on the next event-loop turn and drops
    // events posted before that, so a request sent right after construction
    // keeps its connect event until then.
    QObject::connect(m_machine, &QStateMachine::started, this, [this] {
        if (m_connectPending) {
            m_connectPending = false;
            m_machine->postEvent(new QEvent(connectEventType()));
        }
    });
    m_machine->start();
}

Connection::~Connection() = default;

bool Connection::printDelegated() const
{
    return m_userInformation.value(QStringLiteral("printDelegated")).toBool();
}

void Connection::sendRequest(Remoting::Request *request)
{
    if (!request)
        return;
    // A channel that is still connecting will carry it too; waiting here
    // would need a state change that need not come.
    if (m_isEstablished && m_pool->isLive()) {
        m_pool->sendRequest(request, request->property("urgent").toBool());
        return;
    }
    // A waiting request sent again (promoted to urgent, say) must still go
    // out only once.
    if (!m_waiting.contains(request))
        m_waiting.append(request);
    if (m_machine->isRunning())
        m_machine->postEvent(new QEvent(connectEventType()));
    else
        m_connectPending = true;
}

void Connection::sendWaitingRequests()
{
    while (!m_waiting.isEmpty()) {
        QPointer<Remoting::Request> request = m_waiting.takeFirst();
        if (request)
            m_pool->sendRequest(request, false);
    }
}

void Connection::cancelWaitingRequests()
{
    while (!m_waiting.isEmpty()) {
        QPointer<Remoting::Request> request = m_waiting.takeFirst();
        if (request)
            request->cancel();
    }
}

Remoting::Request *Connection::createRequest(const QString &method)
{
    auto *request = new Remoting::Request(this);
    request->setService(QStringLiteral("User"));
    request->setMethod(method);
    // A stored 0 would mean no time limit at all for the login steps.
    const int timeout = m_configuration.timeout();
    request->setProperty("timeout", timeout > 0 ? timeout : ServerConfiguration::DefaultTimeout);
    QObject::connect(request, qOverload<>(&Remoting::Request::finished), request, &QObject::deleteLater);
    QObject::connect(request, qOverload<>(&Remoting::Request::cancelled), request, &QObject::deleteLater);
    QObject::connect(request, qOverload<Remoting::Request *>(&Remoting::Request::failed), this,
                     &Connection::handleFailure);
    // A failed step leaves the link unusable; closing the pool brings the
    // machine back to closed, ready for the next request to start over.
    QObject::connect(request, qOverload<>(&Remoting::Request::failed), m_pool, &Remoting::ChannelPool::close);
    QObject::connect(request, qOverload<>(&Remoting::Request::cancelled), m_pool, &Remoting::ChannelPool::close);
    return request;
}

void Connection::sendVersionRequest()
{
    Remoting::Request *request = createRequest(QStringLiteral("checkVersion"));
    request->addParameter(QVariant::fromValue<qint32>(ClientVersion));
    QObject::connect(request, qOverload<>(&Remoting::Request::succeeded), this, &Connection::sendAuthRequest,
                     Qt::QueuedConnection);
    m_pool->sendRequest(request, false);
}

bool Connection::fetchStoredPassword()
{
    if (m_storedPasswordRead) {
        m_storedPasswordRead = false;
        return false;
    }
    if (m_url.userName().isEmpty() || !m_url.password().isEmpty() || m_configuration.passwordKey().isEmpty())
        return false;
    // The secret service answers in its own time; the login goes on when it
    // has, or when it has not within the time limit.
    SecretStore::read(m_configuration.passwordKey(), this, [this](bool found, const QString &secret) {
        if (!m_connecting->active())
            return;
        if (found)
            m_url.setPassword(secret);
        m_storedPasswordRead = true;
        sendAuthRequest();
    });
    return true;
}

void Connection::sendAuthRequest()
{
    if (fetchStoredPassword())
        return;
    // A stored login without a password is completed by the reader rather
    // than sent with an empty one.
    bool prompted = false;
    if (m_url.userInfo().isEmpty() || m_url.password().isEmpty()) {
        prompted = true;
        QAuthenticator authenticator;
        Q_EMIT authenticationRequired(&authenticator);
        if (authenticator.isNull() || (authenticator.user().isEmpty() && authenticator.password().isEmpty())) {
            m_pool->close();
            return;
        }
        const QString user = authenticator.user();
        m_url.setUserName(user.contains(QLatin1Char('@'))
                              ? user
                              : QStringLiteral("%1@%2").arg(user, m_configuration.room()));
        m_url.setPassword(authenticator.password());
        m_typedCredentials = true;
    }
    if (!m_machine->configuration().contains(m_connecting)) {
        // The channel went before the login: a login now would leave a
        // logged-in session behind a closed connection. After a prompt the
        // reader is waiting, so start over with the credentials just typed;
        // otherwise the next request starts over.
        if (prompted)
            m_machine->postEvent(new QEvent(connectEventType()));
        return;
    }
    Remoting::Request *request = createRequest(QStringLiteral("auth"));
    request->addParameter(m_url.userName());
    request->addParameter(m_url.password());
    QObject::connect(request, qOverload<Remoting::Request *>(&Remoting::Request::succeeded), this,
                     &Connection::processUserInformation);
    m_pool->sendRequest(request, false);
}

void Connection::processUserInformation(Remoting::Request *request)
{
    m_userInformation = request->result().toMap();
    Q_EMIT authenticated(m_url.userName());
    Q_EMIT authenticated();
}

void Connection::handleFailure(Remoting::Request *request)
{
    const Remoting::Fault fault = request->fault();
    // Refused credentials that the reader typed are not tried again on the
    // next request: that one prompts. Stored credentials stay as configured.
    if (m_typedCredentials && request->method() == QLatin1String("auth")
        && (fault.code() == 201 || fault.code() == 205)) {
        m_url.setUserInfo(QString());
        m_typedCredentials = false;
    }
    for (const QPointer<Remoting::Request> &waiting : std::as_const(m_waiting)) {
        if (waiting && waiting->property("foreground").toBool()) {
            reportFault(fault);
            break;
        }
    }
    cancelWaitingRequests();
}

void Connection::reportFault(const Remoting::Fault &fault)
{
    const QString authenticationFailed = tr("Authentication failed");
    const QString joined = QStringLiteral("%1\r\n%2");
    switch (fault.code()) {
    case 201:
        Q_EMIT error(joined.arg(authenticationFailed, tr("Please, correct your username or password and try again.")));
        break;
    case 202:
        Q_EMIT error(joined.arg(authenticationFailed, tr("You are not authorized to connect from this IP address.")));
        break;
    case 203:
        Q_EMIT error(joined.arg(authenticationFailed,
                                tr("Your account or reading room is blocked. Contact system administrator.")));
        break;
    case 204:
        Q_EMIT versionError();
        break;
    case 205:
        Q_EMIT error(joined.arg(authenticationFailed, tr("You cannot login in this room.")));
        break;
    case -1:
    case -2:
        // Plain lines: the message is the server's (or the socket's) text,
        // and the box shows it as text.
        Q_EMIT error(QStringLiteral("%1\n%2").arg(tr("Connection error."), fault.message()));
        break;
    default:
        Q_EMIT error(QStringLiteral("%1\n\n%2").arg(tr("Unexpected server error occured."), fault.message()));
        break;
    }
}
