#pragma once
// The first message on every new channel: names the client session so that
// the server can tie the pool's channels together.

#include <QMetaType>
#include <QString>

namespace Remoting {

class SessionMessage
{
public:
    SessionMessage() = default;
    explicit SessionMessage(const QString &sessionId);

    QString sessionId() const { return m_sessionId; }
    void setSessionId(const QString &sessionId) { m_sessionId = sessionId; }

    bool operator==(const SessionMessage &other) const;
    bool operator!=(const SessionMessage &other) const { return !(*this == other); }

private:
    QString m_sessionId;
};

} // namespace Remoting

Q_DECLARE_METATYPE(Remoting::SessionMessage)
