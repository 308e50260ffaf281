#include "diagnostics/eventlog.h"

#include "diagnostics/journaleventsink.h"

#include <QCoreApplication>

namespace Diagnostics {

EventLog::EventLog(QObject *parent)
    : QObject(parent)
    , m_source(QCoreApplication::applicationName())
{
}

EventLog::~EventLog() = default;

void EventLog::setSource(const QString &source)
{
    m_source = source;
}

void EventLog::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

void EventLog::setSink(EventSink *sink)
{
    m_sink = sink;
}

EventSink *EventLog::sink() const
{
    if (m_sink)
        return m_sink;
    // Created on first use so that a disabled log never touches the journal.
    auto *self = const_cast<EventLog *>(this);
    if (!self->m_systemSink)
        self->m_systemSink = std::make_unique<JournalEventSink>();
    return m_systemSink.get();
}

void EventLog::report(const QString &message, int type, int eventId, int category,
                      const QByteArray &rawData)
{
    if (!m_enabled)
        return;
    write(EventEntry{m_source, message, type, eventId, category, rawData});
}

void EventLog::reportAlways(const QString &message, int type, int eventId, int category)
{
    write(EventEntry{m_source, message, type, eventId, category, {}});
}

void EventLog::write(const EventEntry &entry)
{
    EventSink *out = sink();
    if (!out->registerSource(m_source))
        return;
    out->write(entry);
    out->deregisterSource();
}

} // namespace Diagnostics
