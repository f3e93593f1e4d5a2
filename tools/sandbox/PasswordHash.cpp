/*
 * Keeps passwords as PBKDF2-HMAC-SHA256 digests with 20000 rounds: newSalt() makes a random
 * 16-byte salt, derive() turns a password and salt into the 32-byte digest, and verify() derives
 * again and compares.
 */
#include "PasswordHash.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace {
constexpr int kIterations = 20000;
} // namespace

QByteArray PasswordHash::newSalt()
{
    QByteArray salt(16, Qt::Uninitialized);
    // The 16 bytes are filled as four 32-bit words from the system generator.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    return salt;
}

QByteArray PasswordHash::derive(const QString &password, const QByteArray &salt)
{
    // One output block of PBKDF2 (32 bytes, the size of a SHA-256 digest).
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password.toUtf8());
    // The first round uses the salt followed by the big-endian block number 1.
    mac.addData(salt + QByteArray("\0\0\0\1", 4));
    QByteArray u = mac.result();
    QByteArray t = u;
    // Each further round runs the MAC over the previous round's output and XORs the result into t.
    for (int i = 1; i < kIterations; ++i) {
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (int j = 0; j < t.size(); ++j)
            t[j] = char(t[j] ^ u[j]);
    }
    return t;
}

bool PasswordHash::verify(const QString &password, const QByteArray &salt, const QByteArray &digest)
{
    const QByteArray candidate = derive(password, salt);
    if (candidate.size() != digest.size())
        return false;
    // Every byte difference is ORed in rather than stopping at the first mismatch, so the time
    // taken does not depend on where the bytes differ.
    char diff = 0;
    for (int i = 0; i < candidate.size(); ++i)
        diff = char(diff | (candidate[i] ^ digest[i]));
    return diff == 0;
}
