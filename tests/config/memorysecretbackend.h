#pragma once
// Stands in for the desktop keychain in tests: keeps secrets in memory and
// answers at once, behaves like a desktop without any secret service, or
// never answers at all (a secret service that hangs).

#include "config/secretstore.h"
#include "config/serverconfiguration.h"

#include <QMap>
#include <QStringList>

class MemorySecretBackend : public SecretStore::Backend
{
public:
    enum Behaviour { Available, Unavailable, Silent };

    explicit MemorySecretBackend(bool available = true)
        : MemorySecretBackend(available ? Available : Unavailable)
    {
    }
    explicit MemorySecretBackend(Behaviour behaviour)
        : behaviour(behaviour)
    {
        SecretStore::setBackend(this);
    }
    ~MemorySecretBackend() override { SecretStore::setBackend(nullptr); }

    void write(const QString &key, const QString &secret, SecretStore::DoneCallback done) override
    {
        asked << QStringLiteral("write ") + key;
        if (behaviour == Silent)
            return;
        if (behaviour == Available)
            secrets.insert(key, secret);
        if (done)
            done(behaviour == Available);
    }
    void read(const QString &key, SecretStore::ReadCallback done) override
    {
        asked << QStringLiteral("read ") + key;
        if (behaviour == Silent)
            return;
        const bool found = behaviour == Available && secrets.contains(key);
        done(found, found ? secrets.value(key) : QString());
    }
    void remove(const QString &key, SecretStore::DoneCallback done) override
    {
        asked << QStringLiteral("remove ") + key;
        if (behaviour == Silent)
            return;
        if (behaviour == Available)
            secrets.remove(key);
        if (done)
            done(behaviour == Available);
    }

    void probe(SecretStore::DoneCallback done) override
    {
        asked << QStringLiteral("probe");
        if (behaviour != Silent)
            done(behaviour == Available);
    }

    // A configuration's password: the one it carries, else the one kept
    // for it here (what a login would read).
    QString passwordOf(const ServerConfiguration &server) const
    {
        if (!server.address().password().isEmpty() || server.passwordKey().isEmpty())
            return server.address().password();
        return secrets.value(server.passwordKey());
    }

    Behaviour behaviour;
    QMap<QString, QString> secrets;
    QStringList asked; // every call, in order
};
