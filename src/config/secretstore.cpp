#include "config/secretstore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// Talks to the desktop keychain. Its jobs are asynchronous; callers of the
// settings store expect an answer at once, so each job runs in a local event
// loop with a time limit.
class KeychainBackend : public SecretStore::Backend
{
public:
    bool write(const QString &key, const QString &secret) override
    {
        auto *job = new QKeychain::WritePasswordJob(SecretStore::service());
        job->setKey(key);
        job->setTextData(secret);
        return run(job) == QKeychain::NoError;
    }

    bool read(const QString &key, QString *secret) override
    {
        auto *job = new QKeychain::ReadPasswordJob(SecretStore::service());
        job->setKey(key);
        // Shared, because a job that times out may still finish later.
        auto text = std::make_shared<QString>();
        QObject::connect(job, &QKeychain::Job::finished, job, [text, job] {
            if (job->error() == QKeychain::NoError)
                *text = job->textData();
        });
        if (run(job) != QKeychain::NoError)
            return false;
        *secret = *text;
        return true;
    }

    bool remove(const QString &key) override
    {
        auto *job = new QKeychain::DeletePasswordJob(SecretStore::service());
        job->setKey(key);
        const QKeychain::Error error = run(job);
        return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
    }

private:
    // Runs the job to its end or the time limit. The job deletes itself when
    // it finishes, also after a time-out, so an answer arriving late is harmless.
    QKeychain::Error run(QKeychain::Job *job)
    {
        if (unavailable || !QCoreApplication::instance()) {
            delete job;
            return QKeychain::NoBackendAvailable;
        }
        job->setAutoDelete(true);
        job->setInsecureFallback(false); // never fall back to a plain-text file
        auto result = std::make_shared<QKeychain::Error>(QKeychain::OtherError);
        auto done = std::make_shared<bool>(false);
        QEventLoop loop;
        QPointer<QEventLoop> guard(&loop);
        QObject::connect(job, &QKeychain::Job::finished, job, [result, done, guard, job] {
            *result = job->error();
            *done = true;
            if (guard)
                guard->quit();
        });
        QTimer::singleShot(SecretStore::TimeoutMs, &loop, &QEventLoop::quit);
        job->start();
        if (!*done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        // A desktop without a secret service answers the same way every time;
        // asking again would only repeat the wait.
        if (!*done || *result == QKeychain::NoBackendAvailable || *result == QKeychain::NotImplemented)
            unavailable = true;
        return *done ? *result : QKeychain::OtherError;
    }

    bool unavailable = false;
};

SecretStore::Backend *overrideBackend = nullptr;

} // namespace

QString SecretStore::service()
{
    return QStringLiteral("Vellumo");
}

QString SecretStore::serverKey(const QString &settingsGroup, const QString &userName,
                               const QString &fqdn)
{
    return QStringLiteral("%1/%2@%3").arg(settingsGroup, userName, fqdn);
}

bool SecretStore::write(const QString &key, const QString &secret)
{
    return backend()->write(key, secret);
}

bool SecretStore::read(const QString &key, QString *secret)
{
    return backend()->read(key, secret);
}

bool SecretStore::remove(const QString &key)
{
    return backend()->remove(key);
}

void SecretStore::setBackend(Backend *backend)
{
    overrideBackend = backend;
}

SecretStore::Backend *SecretStore::backend()
{
    if (overrideBackend)
        return overrideBackend;
    static KeychainBackend keychain;
    return &keychain;
}
