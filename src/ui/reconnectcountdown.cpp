#include "ui/reconnectcountdown.h"

#include "connection/connection.h"

#include <QTimer>
#include <QtStateMachine/QState>

ReconnectCountdown::ReconnectCountdown(Connection *connection, std::function<void(qint64)> tick, QObject *parent)
    : QObject(parent)
    , m_tick(std::move(tick))
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &ReconnectCountdown::show);
    connect(connection, &Connection::reconnectScheduled, this, [this](int msecs) {
        m_deadline = QDeadlineTimer(msecs);
        show();
        m_timer->start();
    });
    connect(connection->connectingState(), &QState::entered, m_timer, &QTimer::stop);
    connect(connection->establishedState(), &QState::entered, m_timer, &QTimer::stop);
}

void ReconnectCountdown::show()
{
    const qint64 left = m_deadline.remainingTime();
    if (left <= 0) {
        m_timer->stop();
        return;
    }
    m_tick((left + 999) / 1000);
}
