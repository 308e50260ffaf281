#pragma once
// One error of a server call: a numeric code and its text, as servers send it
// in a response's fault list and as the channel pool makes it for lost
// connections and time limits.

#include <QMetaType>
#include <QString>

namespace Remoting {

class Fault
{
public:
    // The codes the program tests. Negative ones the client makes itself;
    // the others come from servers.
    enum Code : qint32 {
        ConnectionLost = -1,   // connecting failed, or the channel went
        TimedOut = -2,         // nothing arrived within the time limit
        UnreadableAnswer = -3, // an answer arrived but could not be decoded
        LoginRefused = 201,    // wrong login name or password
        AddressRefused = 202,  // not from this IP address
        AccountBlocked = 203,  // account or reading room blocked
        VersionRefused = 204,  // the server will not serve this client version
        RoomRefused = 205,     // not in this reading room
        NotLoggedIn = 301,     // the server no longer knows the login
        AccessDenied = 302,    // no right to this document or page
        ServiceUnavailable = 303, // the server cannot serve now (its database, say)
        AddressNotAllowed = 305, // not this document from the reader's network address
        DocumentNotFound = 1001,
        DocumentCorrupted = 1002,
    };

    Fault() = default;
    Fault(qint32 code, const QString &message);

    qint32 code() const { return m_code; }
    void setCode(qint32 code) { m_code = code; }

    QString message() const { return m_message; }
    void setMessage(const QString &message) { m_message = message; }

    // Faults of a passing condition: the same call may well succeed later
    // (the link went or hung, or the server was briefly unavailable).
    static bool isTransient(qint32 code);
    bool isTransient() const { return isTransient(m_code); }
    // The link itself failed (lost or hung), as opposed to an answer.
    static bool isLinkFailure(qint32 code) { return code == ConnectionLost || code == TimedOut; }

    bool operator==(const Fault &other) const;
    bool operator!=(const Fault &other) const { return !(*this == other); }

private:
    qint32 m_code = 0;
    QString m_message;
};

} // namespace Remoting

Q_DECLARE_METATYPE(Remoting::Fault)
