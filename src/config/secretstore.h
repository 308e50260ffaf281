#pragma once
// Keeps per-user secrets (server passwords) in the desktop's secret service
// instead of the settings file.

#include <QString>

class SecretStore
{
public:
    // What actually holds the secrets; the desktop keychain by default,
    // an in-memory stand-in in tests.
    class Backend
    {
    public:
        virtual ~Backend() = default;
        // Each returns false when no secret service answered or it refused.
        virtual bool write(const QString &key, const QString &secret) = 0;
        virtual bool read(const QString &key, QString *secret) = 0;
        virtual bool remove(const QString &key) = 0;
    };

    // Service name under which all of the program's secrets are filed.
    static QString service();

    // The key of one server's password: its place in the settings plus the
    // login and host, so two servers never share a secret by accident.
    static QString serverKey(const QString &settingsGroup, const QString &userName,
                             const QString &fqdn);

    static bool write(const QString &key, const QString &secret);
    static bool read(const QString &key, QString *secret);
    static bool remove(const QString &key);

    // Replaces the backend (not owned); nullptr restores the desktop keychain.
    static void setBackend(Backend *backend);

    // How long one keychain call may block before it counts as unanswered.
    static constexpr int TimeoutMs = 3000;

private:
    static Backend *backend();
};
