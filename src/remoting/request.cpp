#include "remoting/request.h"

namespace Remoting {

Request::Request(QObject *parent)
    : QObject(parent)
{
}

Fault Request::fault() const
{
    if (m_faults.isEmpty())
        return Fault();
    return m_faults.first().value<Fault>();
}

void Request::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_faults.isEmpty()) {
        emit succeeded(this);
        emit succeeded();
    } else {
        emit failed(this);
        emit failed();
    }
    emit finished(this);
    emit finished();
}

void Request::cancel()
{
    emit cancelled(this);
    emit cancelled();
}

void Request::setProgress(int read, int total)
{
    emit progress(read, total);
}

} // namespace Remoting
