#include "print/printlitemanager.h"

#include "print/printtask.h"

PrintLiteManager::PrintLiteManager(QObject *parent)
    : QObject(parent)
{
}

void PrintLiteManager::enqueue(PrintTask *task)
{
    if (m_current)
        m_queue.append(task);
    else
        start(task);
}

void PrintLiteManager::start(PrintTask *task)
{
    m_current = task;
    // The guarded pointer is already null when destroyed() arrives, so the
    // next task starts from here.
    connect(task, &QObject::destroyed, this, &PrintLiteManager::tryStartNext);
    task->start();
}

void PrintLiteManager::tryStartNext()
{
    if (m_queue.isEmpty() || m_current)
        return;
    while (!m_queue.isEmpty()) {
        const QPointer<PrintTask> next = m_queue.takeFirst();
        if (next) {
            start(next);
            return;
        }
    }
}
