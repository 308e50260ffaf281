#pragma once
// Finds the member function of a service that answers a method, by the
// method's name, so each service lists its methods in one table and a call
// to a method it does not have gets the same clear fault everywhere.

#include "docserver/callresult.h"

#include <QHash>
#include <QString>
#include <QVariantList>

#include <initializer_list>
#include <utility>

class ClientSession;

template <typename Service>
class MethodTable
{
public:
    using Handler = CallResult (Service::*)(ClientSession &, const QVariantList &);

    MethodTable(const QString &serviceName, std::initializer_list<std::pair<QString, Handler>> methods)
        : m_serviceName(serviceName)
    {
        for (const auto &method : methods)
            m_handlers.insert(method.first, method.second);
    }

    CallResult call(Service *service, ClientSession &session, const QString &method,
                    const QVariantList &arguments) const
    {
        const Handler handler = m_handlers.value(method);
        if (!handler) {
            return CallResult::fault(CallResult::BadCall, QStringLiteral("Service \"%1\" has no method \"%2\"")
                                                              .arg(m_serviceName, method));
        }
        return (service->*handler)(session, arguments);
    }

private:
    QString m_serviceName;
    QHash<QString, Handler> m_handlers;
};
