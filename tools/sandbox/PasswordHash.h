#pragma once
#include <QByteArray>
#include <QString>

// Passwords are kept as salted PBKDF2-HMAC-SHA256 digests, never as text.
class PasswordHash
{
public:
    static QByteArray newSalt();
    static QByteArray derive(const QString &password, const QByteArray &salt);
    static bool verify(const QString &password, const QByteArray &salt, const QByteArray &digest);
};
