#pragma once
// Slows down guessing of passwords: failed logins count per login name and
// per client address. After a few, each further attempt must wait a time
// that doubles with every failure; after many, the name or address is
// refused for a while. An attempt made too early is refused before any
// password is checked, so that guessing costs the server nothing.

#include <QHash>
#include <QHostAddress>
#include <QString>

class LoginThrottle
{
public:
    // Failures that cost no waiting (a reader mistyping).
    static constexpr int FreeFailures = 3;
    // The first wait, doubled with each further failure up to the longest.
    static constexpr qint64 FirstWaitMilliseconds = 1000;
    static constexpr qint64 LongestWaitMilliseconds = 60000;
    // From this many failures on, the name or address is refused for the
    // lockout time after each further one.
    static constexpr int LockoutFailures = 10;
    static constexpr qint64 LockoutMilliseconds = 15 * 60 * 1000;

    // Milliseconds until name may try again from address (the longer of
    // the two waits); 0 when it may try now. now is any steady clock.
    qint64 wait(const QString &name, const QHostAddress &address, qint64 now) const;
    void failed(const QString &name, const QHostAddress &address, qint64 now);
    // A correct password clears what its name and address had collected.
    void succeeded(const QString &name, const QHostAddress &address);

private:
    struct Record
    {
        int failures = 0;
        qint64 nextTry = 0;
    };
    static void count(Record &record, qint64 now);
    // Forgets records whose wait is long over, so that a stream of
    // invented names cannot fill the memory.
    template <typename Key>
    static void prune(QHash<Key, Record> &records, qint64 now);

    QHash<QString, Record> m_names;
    QHash<QHostAddress, Record> m_addresses;
};
