#include "remoting/fault.h"

namespace Remoting {

Fault::Fault(qint32 code, const QString &message)
    : m_code(code)
    , m_message(message)
{
}

bool Fault::isTransient(qint32 code)
{
    return isLinkFailure(code) || code == ServiceUnavailable;
}

bool Fault::operator==(const Fault &other) const
{
    return m_code == other.m_code && m_message == other.m_message;
}

} // namespace Remoting
