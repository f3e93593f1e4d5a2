#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// Tokens of the sandbox's chat service: the user id and an expiry, signed
// with HMAC-SHA256 under the sandbox's secret.
//
//   v1.<user id, base64url>.<expiry, seconds since 1970>.<signature, base64url>
//
// The secret is 32 random bytes made at the first start and kept, readable
// by its owner only, in the sandbox's data folder; nothing is built in.
class ChatToken
{
public:
    static constexpr int kSecretBytes = 32;
    enum class Verdict { Valid, Malformed, BadSignature, Expired };

    // DIR/chat-secret, made when missing. Nothing (and an error text) when
    // the file cannot be made or read, or does not hold a whole secret.
    static std::optional<QByteArray> loadOrCreateSecret(const QString &dataDir, QString *error = nullptr);

    explicit ChatToken(const QByteArray &secret);

    // A token for `userId` that is good until `expiresAt` (seconds since 1970).
    QString issue(const QString &userId, qint64 expiresAt) const;
    // Checks the signature (in constant time) and the expiry against `now`;
    // the user id only when valid.
    Verdict verify(const QString &token, qint64 now, QString *userId = nullptr) const;
    static QString verdictName(Verdict verdict);

private:
    QByteArray sign(const QByteArray &payload) const;
    QByteArray m_secret;
};
