/*
 * Makes and checks signed chat tokens. loadOrCreateSecret supplies the HMAC key, which it either
 * writes to a file in the data folder or reads from it. A ChatToken built on that key issues
 * tokens as the version, the base64url user id and the decimal expiry joined by dots, with an
 * HMAC-SHA256 of those three parts added as a fourth. verify rebuilds the same three-part payload
 * from a token and compares the signatures before it looks at the expiry or decodes the id.
 */
#include "ChatToken.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kVersion = QByteArrayLiteral("v1");
constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// A size mismatch returns at once. Otherwise the XOR of each byte pair is ORed into diff, so the
// loop runs the full length no matter where the bytes first differ.
bool equalInConstantTime(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool allDigits(const QByteArray &text)
{
    // A limit of 12 digits keeps the later toLongLong far inside the range of qint64.
    if (text.isEmpty() || text.size() > 12)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

std::optional<QByteArray> ChatToken::loadOrCreateSecret(const QString &dataDir, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<QByteArray> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString path = QDir(dataDir).filePath(QStringLiteral("chat-secret"));
    const QByteArray native = QFile::encodeName(path);
    // Made with owner-only permissions from the start, and never over an
    // existing file.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        QByteArray secret(kSecretBytes, Qt::Uninitialized);
        // fillRange writes whole 32-bit words, so the 32 bytes are filled as 8 words.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(secret.data()), kSecretBytes / 4);
        const bool written = ::write(fd, secret.constData(), size_t(secret.size())) == secret.size();
        const bool closed = ::close(fd) == 0;
        // After a short write or a failed close the file is removed, so the next start does not
        // find a partial secret.
        if (!written || !closed) {
            QFile::remove(path);
            return fail(QStringLiteral("cannot write %1").arg(path));
        }
        return secret;
    }
    // Only an existing file is read, and any other error from open fails. The existing file's mode
    // is then set back to owner-only.
    if (errno != EEXIST)
        return fail(QStringLiteral("cannot create %1").arg(path));
    ::chmod(native.constData(), 0600);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(path));
    // Reading one byte more than a secret catches a longer file: a 40-byte file yields 33 bytes
    // and fails the size check, and so does any file shorter than 32 bytes.
    const QByteArray secret = file.read(kSecretBytes + 1);
    if (secret.size() != kSecretBytes)
        return fail(QStringLiteral("%1 does not hold a %2-byte secret").arg(path).arg(kSecretBytes));
    return secret;
}

ChatToken::ChatToken(const QByteArray &secret) : m_secret(secret)
{}

QByteArray ChatToken::sign(const QByteArray &payload) const
{
    return QMessageAuthenticationCode::hash(payload, m_secret, QCryptographicHash::Sha256).toBase64(kBase64);
}

QString ChatToken::issue(const QString &userId, qint64 expiresAt) const
{
    const QByteArray payload = kVersion + '.' + userId.toUtf8().toBase64(kBase64) + '.' + QByteArray::number(expiresAt);
    return QString::fromLatin1(payload + '.' + sign(payload));
}

ChatToken::Verdict ChatToken::verify(const QString &token, qint64 now, QString *userId) const
{
    if (token.size() > 1024)
        return Verdict::Malformed;
    const QByteArray raw = token.toLatin1();
    const QByteArrayList parts = raw.split('.');
    // A token needs exactly four dot-separated parts, "v1" first, a non-empty id and an all-digit
    // expiry. A token starting "v2", or with an expiry of "1e9", is Malformed before any signing.
    if (parts.size() != 4 || parts[0] != kVersion || parts[1].isEmpty() || !allDigits(parts[2]))
        return Verdict::Malformed;
    const QByteArray payload = parts[0] + '.' + parts[1] + '.' + parts[2];
    // The signature is checked before the expiry and the id's decoding, so a token whose signature
    // does not match gets BadSignature whatever its other parts hold.
    if (!equalInConstantTime(sign(payload), parts[3]))
        return Verdict::BadSignature;
    // The expiry is exclusive: with expiry 100, a now of 99 passes and a now of 100 gives Expired.
    if (parts[2].toLongLong() <= now)
        return Verdict::Expired;
    // A signed id that does not decode, or decodes to nothing, is Malformed rather than turned
    // into a partial name.
    const auto decoded = QByteArray::fromBase64Encoding(parts[1], kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return Verdict::Malformed;
    if (userId)
        *userId = QString::fromUtf8(decoded.decoded);
    return Verdict::Valid;
}

QString ChatToken::verdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Valid:
        return QStringLiteral("valid");
    case Verdict::Malformed:
        return QStringLiteral("malformed");
    case Verdict::BadSignature:
        return QStringLiteral("bad signature");
    case Verdict::Expired:
        return QStringLiteral("expired");
    }
    return {};
}
