#include "docserver/userservice.h"

#include "docserver/callarguments.h"
#include "docserver/clientsession.h"
#include "docserver/docserverconfig.h"
#include "docserver/methodtable.h"
#include "docserver/passworddigest.h"

#include <QVariantMap>

UserService::UserService(const DocServerConfig &config)
    : m_config(config)
{
    m_clock.start();
}

CallResult UserService::call(ClientSession &session, const QString &method,
                             const QVariantList &arguments)
{
    static const MethodTable<UserService> methods(
        QStringLiteral("User"),
        {{QStringLiteral("checkVersion"), &UserService::checkVersion},
         {QStringLiteral("auth"), &UserService::auth}});
    return methods.call(this, session, method, arguments);
}

CallResult UserService::checkVersion(ClientSession &, const QVariantList &arguments)
{
    CallArguments args(QStringLiteral("checkVersion"), arguments);
    qint64 version = 0;
    if (!args.count(1) || !args.integer(0, &version))
        return args.fault();
    if (version != m_config.clientVersion()) {
        return CallResult::fault(CallResult::BadClientVersion,
                                 QStringLiteral("Client version %1 is not supported; this server "
                                                "accepts version %2")
                                     .arg(version)
                                     .arg(m_config.clientVersion()));
    }
    return CallResult::success(true);
}

CallResult UserService::auth(ClientSession &session, const QVariantList &arguments)
{
    CallArguments args(QStringLiteral("auth"), arguments);
    QString login;
    QString password;
    if (!args.count(2) || !args.text(0, &login) || !args.text(1, &password))
        return args.fault();

    // Whatever happened before, a failed login leaves the session logged out.
    session.logOut();
    const int at = int(login.lastIndexOf(QLatin1Char('@')));
    const QString name = at < 0 ? login : login.left(at);
    const QString room = at < 0 ? QString() : login.mid(at + 1);

    // Checking a password is made to be slow: a guesser who has failed
    // often must wait, and is turned away before any checking is done.
    if (const qint64 wait = m_throttle.wait(name, session.address(), m_clock.elapsed())) {
        return CallResult::fault(CallResult::LoginsThrottled,
                                 QStringLiteral("Too many failed logins for this name or address; try again in %1 s")
                                     .arg((wait + 999) / 1000));
    }
    const DocServerConfig::User *user = m_config.user(name);
    // An unknown name is checked against a digest of its own, so that it
    // takes as long as a wrong password and does not tell which names exist.
    if (!user && m_dummyDigest.isEmpty())
        m_dummyDigest = PasswordDigest::make(QStringLiteral("-"));
    if (!PasswordDigest::verify(password, user ? user->passwordDigest : m_dummyDigest) || !user) {
        m_throttle.failed(name, session.address(), m_clock.elapsed());
        return CallResult::fault(CallResult::WrongLogin, QStringLiteral("Wrong login name or password"));
    }
    m_throttle.succeeded(name, session.address());
    if (user->blocked)
        return CallResult::fault(CallResult::Blocked, QStringLiteral("The account is blocked"));
    if (room != user->room)
        return CallResult::fault(CallResult::WrongRoom,
                                 QStringLiteral("%1 cannot log in to room \"%2\"").arg(name, room));
    const DocServerConfig::Room *userRoom = m_config.room(user->room);
    if (!userRoom || userRoom->blocked)
        return CallResult::fault(CallResult::Blocked, QStringLiteral("The reading room is blocked"));

    session.logIn(user->name, user->room);
    return CallResult::success(QVariantMap{
        {QStringLiteral("login"), session.login()},
        {QStringLiteral("name"), user->displayName},
        {QStringLiteral("room"), user->room},
        {QStringLiteral("roomTitle"), userRoom->title},
        {QStringLiteral("printDelegated"), user->printDelegated},
    });
}
