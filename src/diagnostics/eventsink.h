#pragma once
// Destination of audit entries: the system journal in production, a recorder
// in tests. The event log registers a source, writes, and deregisters again for
// every entry, so a sink never has to outlive one report.

#include <QByteArray>
#include <QString>

namespace Diagnostics {

struct EventEntry {
    QString source;
    QString message;
    int type = 2;      // 0 error, 1 audit failure, 3 audit success, 4 warning, else information
    int eventId = 0;
    int category = 0;
    QByteArray rawData; // attached bytes, e.g. a launch file as it was read

    bool operator==(const EventEntry &o) const
    {
        return source == o.source && message == o.message && type == o.type
            && eventId == o.eventId && category == o.category && rawData == o.rawData;
    }
};

class EventSink
{
public:
    virtual ~EventSink() = default;
    // False when the destination cannot take entries now; the entry is then lost.
    virtual bool registerSource(const QString &source) = 0;
    virtual void write(const EventEntry &entry) = 0;
    virtual void deregisterSource() = 0;
};

} // namespace Diagnostics
