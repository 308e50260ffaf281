#pragma once
// The viewer's print queue: tasks run strictly one after another; the next
// starts when the running one has been destroyed, whichever way it ended.

#include <QList>
#include <QObject>
#include <QPointer>

class PrintTask;

class PrintLiteManager : public QObject
{
    Q_OBJECT

public:
    explicit PrintLiteManager(QObject *parent = nullptr);

    void enqueue(PrintTask *task);
    PrintTask *current() const { return m_current; }
    // Tasks waiting, aborted ones included until they are skipped.
    int queued() const { return int(m_queue.size()); }

public Q_SLOTS:
    void start(PrintTask *task);
    void tryStartNext();

private:
    QList<QPointer<PrintTask>> m_queue;
    QPointer<PrintTask> m_current;
};
