#pragma once
// The server's answer to one call: a result and zero or more faults (each a
// value holding a Remoting::Fault); no faults means success.

#include <QMetaType>
#include <QVariant>
#include <QVariantList>

namespace Remoting {

class ResponseMessage
{
public:
    ResponseMessage() = default;
    explicit ResponseMessage(const QVariant &result, const QVariantList &faults = QVariantList());

    QVariant result() const { return m_result; }
    void setResult(const QVariant &result) { m_result = result; }

    QVariantList faults() const { return m_faults; }
    void setFaults(const QVariantList &faults) { m_faults = faults; }

    bool operator==(const ResponseMessage &other) const;
    bool operator!=(const ResponseMessage &other) const { return !(*this == other); }

private:
    QVariant m_result;
    QVariantList m_faults;
};

} // namespace Remoting

Q_DECLARE_METATYPE(Remoting::ResponseMessage)
