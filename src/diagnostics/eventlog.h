#pragma once
// Writes the reader's audited actions (start, navigation, printing, basket,
// errors) as entries of the system's event log.

#include "diagnostics/eventsink.h"

#include <QObject>
#include <memory>

namespace Diagnostics {

// The event identifiers of the entries, by subject (the README's table).
namespace EventIds {
enum : int {
    Start = 1,
    Navigation = 2, // opening and navigation
    Basket = 3,
    Error = 5,
    HelpAndDownload = 8,
    PrintingAndAgreement = 9,
    SettingsAndSearch = 10,
    Rotation = 11,
    Zoom = 12,
    Inversion = 13,
    ConnectionLost = 20,
    ConnectionRestored = 21,
    RegistrationsDeliveredLate = 22,
    RegistrationRefused = 23,
    RegistrationExpired = 24,
    RegistrationNotConfirmed = 25,
    RegistrationUndelivered = 26,
    OutboxUnwritable = 27,
    RegistrationNotPrinted = 28,
    AccessDenied = 101,
    Exit = 1000,
};
}

// The categories of the entries.
namespace Categories {
enum : int { Application = 1, DocumentViewing = 2, Basket = 3 };
}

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
    // Written whatever the switch says: the only trace of an access record
    // the server never had.
    void reportAlways(const QString &message, int type, int eventId, int category);

private:
    EventSink *sink() const;
    void write(const EventEntry &entry);

    bool m_enabled = true;
    QString m_source;
    EventSink *m_sink = nullptr;
    std::unique_ptr<EventSink> m_systemSink;
};

} // namespace Diagnostics
