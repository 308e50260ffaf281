#pragma once
// Makes and checks the salted PBKDF2 digests that the server's configuration
// stores instead of passwords. A digest reads
// "pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>", so the cost can
// be raised later without invalidating older entries.

#include <QByteArray>
#include <QString>

class PasswordDigest
{
public:
    // Qt's PBKDF2 takes about 2 µs per iteration here: 50000 keeps a login
    // near 0.1 s, slow for guessing and still quick for a reader.
    static constexpr int DefaultIterations = 50000;
    static constexpr int MinIterations = 1000;
    static constexpr int MaxIterations = 10000000;

    static QString make(const QString &password, int iterations = DefaultIterations);
    // Whether text has the digest form at all (for checking a configuration).
    static bool isWellFormed(const QString &digest);
    // False for a wrong password and for a malformed digest.
    static bool verify(const QString &password, const QString &digest);

private:
    static QByteArray derive(const QString &password, const QByteArray &salt, int iterations);
};
