#pragma once
// Captures event-log entries instead of writing them to the journal.

#include "diagnostics/eventsink.h"

#include <QList>

class RecordingSink : public Diagnostics::EventSink
{
public:
    bool registerSource(const QString &source) override
    {
        registrations << source;
        return acceptSource;
    }
    void write(const Diagnostics::EventEntry &entry) override { entries << entry; }
    void deregisterSource() override { ++deregistrations; }

    QStringList messages() const
    {
        QStringList m;
        for (const auto &e : entries)
            m << e.message;
        return m;
    }

    bool acceptSource = true;
    QStringList registrations;
    int deregistrations = 0;
    QList<Diagnostics::EventEntry> entries;
};
