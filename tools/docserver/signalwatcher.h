#pragma once
// Turns SIGINT and SIGTERM into a Qt signal delivered by the event loop, so
// the server stops the same orderly way as when its loop ends: listening
// socket closed, channels aborted, database closed.

#include <QObject>

class QSocketNotifier;

class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    // One watcher per process: the system signal handler writes into the
    // pipe of the watcher that installed it.
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

    bool isValid() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    static void handle(int signalNumber);
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
