#include "remoting/responsemessage.h"

namespace Remoting {

ResponseMessage::ResponseMessage(const QVariant &result, const QVariantList &faults)
    : m_result(result)
    , m_faults(faults)
{
}

bool ResponseMessage::operator==(const ResponseMessage &other) const
{
    return m_result == other.m_result && m_faults == other.m_faults;
}

} // namespace Remoting
