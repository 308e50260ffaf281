#include "remoting/sessionmessage.h"

namespace Remoting {

SessionMessage::SessionMessage(const QString &sessionId)
    : m_sessionId(sessionId)
{
}

bool SessionMessage::operator==(const SessionMessage &other) const
{
    return m_sessionId == other.m_sessionId;
}

} // namespace Remoting
