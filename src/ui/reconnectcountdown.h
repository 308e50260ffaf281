#pragma once
// Counts down, second by second, to a connection's next attempt after its
// link fell over: tick(seconds left) on the schedule and every second after,
// until the attempt starts or the link is back.

#include <QDeadlineTimer>
#include <QObject>

#include <functional>

class Connection;
class QTimer;

class ReconnectCountdown : public QObject
{
    Q_OBJECT
public:
    // Goes with parent; tick is not called once parent is gone.
    ReconnectCountdown(Connection *connection, std::function<void(qint64 seconds)> tick, QObject *parent);

private:
    void show();

    std::function<void(qint64)> m_tick;
    QTimer *m_timer;
    QDeadlineTimer m_deadline;
};
