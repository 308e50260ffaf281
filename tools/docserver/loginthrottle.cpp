#include "docserver/loginthrottle.h"

#include <algorithm>

namespace {

// Records kept before old ones are looked for and dropped.
constexpr qsizetype PruneAbove = 10000;

} // namespace

qint64 LoginThrottle::wait(const QString &name, const QHostAddress &address, qint64 now) const
{
    const qint64 nameTry = m_names.value(name).nextTry;
    const qint64 addressTry = m_addresses.value(address).nextTry;
    return std::max<qint64>(0, std::max(nameTry, addressTry) - now);
}

void LoginThrottle::failed(const QString &name, const QHostAddress &address, qint64 now)
{
    count(m_names[name], now);
    count(m_addresses[address], now);
    prune(m_names, now);
    prune(m_addresses, now);
}

void LoginThrottle::succeeded(const QString &name, const QHostAddress &address)
{
    m_names.remove(name);
    m_addresses.remove(address);
}

void LoginThrottle::count(Record &record, qint64 now)
{
    ++record.failures;
    if (record.failures >= LockoutFailures) {
        record.nextTry = now + LockoutMilliseconds;
    } else if (record.failures > FreeFailures) {
        const int doublings = std::min(record.failures - FreeFailures - 1, 30);
        record.nextTry = now + std::min(LongestWaitMilliseconds, FirstWaitMilliseconds << doublings);
    }
}

template <typename Key>
void LoginThrottle::prune(QHash<Key, Record> &records, qint64 now)
{
    if (records.size() <= PruneAbove)
        return;
    records.removeIf([now](const auto &entry) {
        return entry.value().nextTry + LockoutMilliseconds < now;
    });
}
