#include "diagnostics/journaleventsink.h"

#include <QFileInfo>

#include <syslog.h>
#include <sys/uio.h>
#include <systemd/sd-journal.h>

#include <vector>

namespace Diagnostics {

JournalEventSink::JournalEventSink(const QString &journalSocket)
    : m_socket(journalSocket)
{
}

int JournalEventSink::priority(int type)
{
    switch (type) {
    case 0: return LOG_ERR;
    case 1: return LOG_WARNING; // an audit failure is worth a look, not an alarm
    case 3: return LOG_NOTICE;
    case 4: return LOG_WARNING;
    default: return LOG_INFO;
    }
}

QList<QByteArray> JournalEventSink::journalFields(const EventEntry &entry)
{
    QList<QByteArray> fields{
        "MESSAGE=" + entry.message.toUtf8(),
        "PRIORITY=" + QByteArray::number(priority(entry.type)),
        "SYSLOG_IDENTIFIER=" + entry.source.toUtf8(),
        "VELLUMO_EVENT_TYPE=" + QByteArray::number(entry.type),
        "VELLUMO_EVENT_ID=" + QByteArray::number(entry.eventId),
        "VELLUMO_CATEGORY=" + QByteArray::number(entry.category),
    };
    if (!entry.rawData.isEmpty())
        fields << "VELLUMO_RAW_DATA=" + entry.rawData;
    return fields;
}

bool JournalEventSink::registerSource(const QString &source)
{
    if (source.isEmpty())
        return false;
    m_journal = QFileInfo::exists(m_socket);
    if (!m_journal) {
        m_ident = source.toLocal8Bit();
        openlog(m_ident.constData(), LOG_PID, LOG_USER);
    }
    return true;
}

void JournalEventSink::write(const EventEntry &entry)
{
    if (m_journal) {
        const QList<QByteArray> fields = journalFields(entry);
        std::vector<iovec> iov;
        iov.reserve(fields.size());
        for (const QByteArray &f : fields)
            iov.push_back({const_cast<char *>(f.constData()), size_t(f.size())});
        if (sd_journal_sendv(iov.data(), int(iov.size())) >= 0)
            return;
        // The journal went away between the check and the write: fall back.
        m_ident = entry.source.toLocal8Bit();
        openlog(m_ident.constData(), LOG_PID, LOG_USER);
        m_journal = false;
    }
    const QByteArray text = QStringLiteral("[event %1, category %2] %3")
                                .arg(entry.eventId).arg(entry.category).arg(entry.message)
                                .toLocal8Bit();
    syslog(priority(entry.type), "%s", text.constData());
}

void JournalEventSink::deregisterSource()
{
    if (!m_journal)
        closelog();
}

} // namespace Diagnostics
