#pragma once
// Stands in for the desktop keychain in tests: keeps secrets in memory, or
// behaves like a desktop without any secret service.

#include "config/secretstore.h"

#include <QMap>

class MemorySecretBackend : public SecretStore::Backend
{
public:
    explicit MemorySecretBackend(bool available = true)
        : available(available)
    {
        SecretStore::setBackend(this);
    }
    ~MemorySecretBackend() override { SecretStore::setBackend(nullptr); }

    bool write(const QString &key, const QString &secret) override
    {
        if (available)
            secrets.insert(key, secret);
        return available;
    }
    bool read(const QString &key, QString *secret) override
    {
        if (!available || !secrets.contains(key))
            return false;
        *secret = secrets.value(key);
        return true;
    }
    bool remove(const QString &key) override
    {
        if (available)
            secrets.remove(key);
        return available;
    }

    bool available;
    QMap<QString, QString> secrets;
};
