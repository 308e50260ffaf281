#include "config/secretstore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// Talks to the desktop keychain. Its jobs run one after another in the order
// they were started and report through their finished signal; nothing here
// waits for them.
class KeychainBackend : public SecretStore::Backend
{
public:
    void write(const QString &key, const QString &secret, SecretStore::DoneCallback done) override
    {
        auto *job = new QKeychain::WritePasswordJob(SecretStore::service());
        job->setKey(key);
        job->setTextData(secret);
        start(job, [done](QKeychain::Job *finished) {
            if (done)
                done(finished->error() == QKeychain::NoError);
        });
    }

    void read(const QString &key, SecretStore::ReadCallback done) override
    {
        auto *job = new QKeychain::ReadPasswordJob(SecretStore::service());
        job->setKey(key);
        start(job, [done, job](QKeychain::Job *finished) {
            const bool found = finished->error() == QKeychain::NoError;
            done(found, found ? job->textData() : QString());
        });
    }

    void remove(const QString &key, SecretStore::DoneCallback done) override
    {
        auto *job = new QKeychain::DeletePasswordJob(SecretStore::service());
        job->setKey(key);
        start(job, [done](QKeychain::Job *finished) {
            if (done)
                done(finished->error() == QKeychain::NoError || finished->error() == QKeychain::EntryNotFound);
        });
    }

    void probe(SecretStore::DoneCallback done) override
    {
        // A key nobody writes: "not found" still proves a working service.
        auto *job = new QKeychain::ReadPasswordJob(SecretStore::service());
        job->setKey(QStringLiteral("availability probe"));
        start(job, [done](QKeychain::Job *finished) {
            done(finished->error() == QKeychain::NoError || finished->error() == QKeychain::EntryNotFound);
        });
    }

private:
    void start(QKeychain::Job *job, std::function<void(QKeychain::Job *)> finished)
    {
        if (!QCoreApplication::instance()) {
            // No event loop could ever deliver the answer.
            finished(job);
            delete job;
            return;
        }
        job->setAutoDelete(true);
        job->setInsecureFallback(false); // never fall back to a plain-text file
        QObject::connect(job, &QKeychain::Job::finished, job, [finished](QKeychain::Job *done) {
            finished(done);
        });
        job->start();
    }
};

SecretStore::Backend *overrideBackend = nullptr;

} // namespace

SecretStoreNotices *SecretStore::notices()
{
    static SecretStoreNotices instance;
    return &instance;
}

QString SecretStore::service()
{
    return QStringLiteral("Vellumo");
}

QString SecretStore::serverKey(const QString &settingsGroup, const QString &userName,
                               const QString &fqdn)
{
    return QStringLiteral("%1/%2@%3").arg(settingsGroup, userName, fqdn);
}

namespace {

// Wraps a callback so that it runs once: on the backend's answer, or on the
// time limit when there is a context, whichever comes first; never after the
// context is gone.
template<typename... Args>
std::function<void(Args...)> answerOnce(QObject *context, std::function<void(Args...)> done,
                                        Args... onTimeout)
{
    auto answered = std::make_shared<bool>(false);
    const bool guarded = context != nullptr;
    QPointer<QObject> guard(context);
    std::function<void(Args...)> answer = [answered, guarded, guard, done](Args... args) {
        if (*answered || (guarded && !guard))
            return;
        *answered = true;
        if (done)
            done(args...);
    };
    if (context)
        QTimer::singleShot(SecretStore::TimeoutMs, context, [answer, onTimeout...] { answer(onTimeout...); });
    return answer;
}

} // namespace

void SecretStore::read(const QString &key, QObject *context, ReadCallback done)
{
    backend()->read(key, answerOnce<bool, const QString &>(context, std::move(done), false, QString()));
}

void SecretStore::write(const QString &key, const QString &secret, QObject *context, DoneCallback done)
{
    backend()->write(key, secret, answerOnce<bool>(context, std::move(done), false));
}

void SecretStore::remove(const QString &key)
{
    backend()->remove(key, {});
}

void SecretStore::probe(QObject *context, DoneCallback done)
{
    backend()->probe(answerOnce<bool>(context, std::move(done), false));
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
