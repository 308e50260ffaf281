#include "docserver/passworddigest.h"

#include <QRandomGenerator>
#include <QStringList>

#include <openssl/evp.h>

namespace {

const QString Scheme = QStringLiteral("pbkdf2-sha256");
constexpr int SaltBytes = 16;
constexpr int KeyBytes = 32;

struct Parts {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

bool split(const QString &digest, Parts *parts)
{
    const QStringList fields = digest.split(QLatin1Char('$'));
    if (fields.size() != 4 || fields.at(0) != Scheme)
        return false;
    bool ok = false;
    parts->iterations = fields.at(1).toInt(&ok);
    if (!ok || parts->iterations < PasswordDigest::MinIterations
        || parts->iterations > PasswordDigest::MaxIterations)
        return false;
    const auto decode = [](const QString &text, QByteArray *out) {
        const auto result = QByteArray::fromBase64Encoding(
            text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        *out = result.decoded;
        return bool(result) && !out->isEmpty();
    };
    return decode(fields.at(2), &parts->salt) && decode(fields.at(3), &parts->key)
        && parts->key.size() == KeyBytes;
}

} // namespace

QByteArray PasswordDigest::derive(const QString &password, const QByteArray &salt, int iterations)
{
    // OpenSSL's PBKDF2 does the same work as Qt's own about three times as
    // fast, and every login waits for it.
    const QByteArray secret = password.toUtf8();
    QByteArray key(KeyBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
                          EVP_sha256(), KeyBytes, reinterpret_cast<unsigned char *>(key.data()))
        != 1)
        return QByteArray();
    return key;
}

QString PasswordDigest::make(const QString &password, int iterations)
{
    iterations = qBound(MinIterations, iterations, MaxIterations);
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()),
                                          SaltBytes / int(sizeof(quint32)));
    return QStringList{Scheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(derive(password, salt, iterations).toBase64())}
        .join(QLatin1Char('$'));
}

bool PasswordDigest::isWellFormed(const QString &digest)
{
    Parts parts;
    return split(digest, &parts);
}

bool PasswordDigest::verify(const QString &password, const QString &digest)
{
    Parts parts;
    if (!split(digest, &parts))
        return false;
    const QByteArray key = derive(password, parts.salt, parts.iterations);
    if (key.size() != KeyBytes)
        return false;
    // Compare every byte, so the time taken does not tell how much matched.
    unsigned char difference = 0;
    for (int i = 0; i < KeyBytes; ++i)
        difference |= uchar(key.at(i)) ^ uchar(parts.key.at(i));
    return difference == 0;
}
