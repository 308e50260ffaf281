#pragma once
// Writes the reader's audited actions (start, navigation, printing, basket,
// errors) as entries of the system's event log.

#include "app/eventsink.h"

#include <QObject>
#include <memory>

namespace Diagnostics {

class EventLog : public QObject
{
    Q_OBJECT
public:
    enum Type { Error = 0, AuditFailure = 1, Information = 2, AuditSuccess = 3, Warning = 4 };

    explicit EventLog(QObject *parent = nullptr);
    ~EventLog() override;

    void setSource(const QString &source);
    QString source() const { return m_source; }
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    // Tests pass a recorder; nullptr returns to the system journal.
    // The sink is not owned.
    void setSink(EventSink *sink);

public Q_SLOTS:
    void report(const QString &message, int type, int eventId, int category,
                const QByteArray &rawData = QByteArray());

private:
    EventSink *sink() const;

    bool m_enabled = true;
    QString m_source;
    EventSink *m_sink = nullptr;
    std::unique_ptr<EventSink> m_systemSink;
};

} // namespace Diagnostics
