#include "docserver/callresult.h"

CallResult CallResult::success(const QVariant &result)
{
    CallResult r;
    r.m_result = result;
    return r;
}

CallResult CallResult::fault(qint32 code, const QString &message)
{
    CallResult r;
    r.m_code = code;
    r.m_message = message;
    return r;
}

CallResult CallResult::databaseFailure(const QString &error)
{
    qWarning("vellumo-docserver: database: %s", qPrintable(error));
    return fault(Unavailable, QStringLiteral("The server's database failed"));
}
