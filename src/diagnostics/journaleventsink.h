#pragma once
// Event-log entries on Linux: structured records in the systemd journal, or
// plain syslog lines where no journal runs.

#include "diagnostics/eventsink.h"

#include <QList>

namespace Diagnostics {

class JournalEventSink : public EventSink
{
public:
    // Where the journal listens; tests point it elsewhere to force syslog.
    explicit JournalEventSink(const QString &journalSocket =
                                  QStringLiteral("/run/systemd/journal/socket"));

    bool registerSource(const QString &source) override;
    void write(const EventEntry &entry) override;
    void deregisterSource() override;

    // The journal fields of one entry, "NAME=value" each; the raw data field
    // may hold any bytes.
    static QList<QByteArray> journalFields(const EventEntry &entry);
    // syslog(3) priority for an entry type.
    static int priority(int type);

private:
    QString m_socket;
    bool m_journal = false;
    QByteArray m_ident; // openlog keeps the pointer, so it must outlive the source
};

} // namespace Diagnostics
