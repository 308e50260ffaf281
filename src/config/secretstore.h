#pragma once
// Keeps per-user secrets (server passwords) in the desktop's secret service
// instead of the settings file, without ever waiting for it on the caller's
// thread: every call answers later, through a callback.

#include <QObject>
#include <QString>

#include <functional>

// Tells whoever listens that a password handed over to be kept was not
// kept (no secret service, or it refused), whenever that answer comes.
class SecretStoreNotices : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void passwordRefused(const QString &key);
};

class SecretStore
{
public:
    static SecretStoreNotices *notices();

    // found: the service answered and holds the key.
    using ReadCallback = std::function<void(bool found, const QString &secret)>;
    // done: the service answered and did what was asked.
    using DoneCallback = std::function<void(bool done)>;

    // What actually holds the secrets; the desktop keychain by default, a
    // stand-in in tests. Each call answers exactly once through its callback,
    // now or later, and a backend handles calls in the order they were made.
    class Backend
    {
    public:
        virtual ~Backend() = default;
        virtual void write(const QString &key, const QString &secret, DoneCallback done) = 0;
        virtual void read(const QString &key, ReadCallback done) = 0;
        virtual void remove(const QString &key, DoneCallback done) = 0;
        // done(true) when a service answers and could keep a secret.
        virtual void probe(DoneCallback done) = 0;
    };

    // Service name under which all of the program's secrets are filed.
    static QString service();

    // The key of one server's password: its place in the settings plus the
    // login and host, so two servers never share a secret by accident.
    static QString serverKey(const QString &settingsGroup, const QString &userName,
                             const QString &fqdn);

    // The callbacks run on the calling thread, and not at all once a given
    // context is gone. With a context, a call that gets no answer within
    // TimeoutMs counts as failed; a later answer is dropped, and the next call
    // asks again.
    static void read(const QString &key, QObject *context, ReadCallback done);
    static void write(const QString &key, const QString &secret, QObject *context = nullptr,
                      DoneCallback done = {});
    static void remove(const QString &key);
    // Whether a secret service is there to keep passwords at all; asked
    // before a typed password is handed over, so that the page can say so
    // while the reader still looks at it. No answer within TimeoutMs is a no.
    static void probe(QObject *context, DoneCallback done);

    // Replaces the backend (not owned); nullptr restores the desktop keychain.
    static void setBackend(Backend *backend);

    // How long a caller with a context waits; a login asks the reader after that.
    static constexpr int TimeoutMs = 3000;

private:
    static Backend *backend();
};
