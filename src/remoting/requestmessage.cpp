#include "remoting/requestmessage.h"

namespace Remoting {

RequestMessage::RequestMessage(const QString &service, const QString &method,
                               const QVariantList &arguments)
    : m_service(service)
    , m_method(method)
    , m_arguments(arguments)
{
}

bool RequestMessage::operator==(const RequestMessage &other) const
{
    return m_service == other.m_service && m_method == other.m_method
        && m_arguments == other.m_arguments;
}

} // namespace Remoting
