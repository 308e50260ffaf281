#pragma once
// The outcome of one call as the server's services produce it: a result, or
// a fault code with a message. The network layer turns it into a response.

#include <QString>
#include <QVariant>

class CallResult
{
public:
    // Codes the readers' viewers know, and the server's own.
    enum Code : qint32 {
        BadClientVersion = 204,
        WrongLogin = 201,
        Blocked = 203,
        WrongRoom = 205,
        // Too many failed logins for the name or the address: refused for a
        // while, without the password being looked at.
        LoginsThrottled = 206,
        NotLoggedIn = 301,
        NoPermission = 302,
        Unavailable = 303,
        NotFound = 1001,
        Corrupted = 1002,
        // The viewer shows this code's message as it is, so it carries the
        // clear texts for calls the server cannot make sense of.
        BadCall = 1003,
    };

    CallResult() = default;
    static CallResult success(const QVariant &result = QVariant());
    static CallResult fault(qint32 code, const QString &message);
    // The database's own words go to the server's log, not to the reader.
    static CallResult databaseFailure(const QString &error);

    bool isFault() const { return m_code != 0; }
    qint32 code() const { return m_code; }
    QString message() const { return m_message; }
    QVariant result() const { return m_result; }

private:
    QVariant m_result;
    qint32 m_code = 0;
    QString m_message;
};
