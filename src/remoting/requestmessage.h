#pragma once
// One call as it travels to the server: service, method and positional
// arguments.

#include <QMetaType>
#include <QString>
#include <QVariantList>

namespace Remoting {

class RequestMessage
{
public:
    RequestMessage() = default;
    RequestMessage(const QString &service, const QString &method,
                   const QVariantList &arguments = QVariantList());

    QString service() const { return m_service; }
    void setService(const QString &service) { m_service = service; }

    QString method() const { return m_method; }
    void setMethod(const QString &method) { m_method = method; }

    QVariantList arguments() const { return m_arguments; }
    void setArguments(const QVariantList &arguments) { m_arguments = arguments; }

    bool operator==(const RequestMessage &other) const;
    bool operator!=(const RequestMessage &other) const { return !(*this == other); }

private:
    QString m_service;
    QString m_method;
    QVariantList m_arguments;
};

} // namespace Remoting

Q_DECLARE_METATYPE(Remoting::RequestMessage)
