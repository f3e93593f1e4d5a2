/*
 * Turns raw reply bodies into JSON values and reads their errorCode. Every decoding entry point
 * ends in parse(), which keeps only a top-level object or array. textJson first re-encodes a body
 * whose declared charset is not UTF-8, and the packed variants first gunzip the body within a byte
 * ceiling. isSuccess and isSuccessText0 both read errorCode(), and packedJsonStored writes the
 * object to a property list only after it passes isSuccess.
 */
#include "Reply.h"
#include "JsonValue.h"
#include "PlistFile.h"
#include "StringHelper.h"

#include <QJsonDocument>
#include <QStringDecoder>

namespace Reply {

static std::optional<QJsonValue> parse(const QByteArray &utf8)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (doc.isObject())
        return QJsonValue(doc.object());
    if (doc.isArray())
        return QJsonValue(doc.array());
    // Anything that is neither an object nor an array gives no value.
    return std::nullopt;
}

std::optional<QJsonValue> textJson(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset;
    // For example, "text/html; Charset=\"GBK\"" yields GBK: each piece is trimmed, the key is
    // matched in any case and quotes are dropped. When several charset= pieces appear, the last
    // one wins.
    for (const QByteArray &piece : contentType.split(';')) {
        const QByteArray p = piece.trimmed();
        if (p.toLower().startsWith("charset="))
            charset = p.mid(8).trimmed().replace('"', "");
    }
    if (charset.isEmpty() || charset.toLower() == "utf-8" || charset.toLower() == "utf8")
        return parse(body);
    QStringDecoder decoder(charset.constData());
    // An unknown charset name does not fail the reply; the bytes are parsed as they are.
    if (!decoder.isValid())
        return parse(body);
    const QString text = decoder.decode(body);
    // A body that is not text in its declared charset gives no object, as
    // an invalid UTF-8 body does.
    if (decoder.hasError())
        return std::nullopt;
    return parse(text.toUtf8());
}

std::optional<QJsonValue> bodyJson(const QByteArray &body)
{
    return parse(body);
}

std::optional<QJsonValue> packedJson(const QByteArray &body, qsizetype maxBytes, bool *tooLarge)
{
    const std::optional<QByteArray> plain = StringHelper::gzipUnpack(body, maxBytes, tooLarge);
    if (!plain)
        return std::nullopt;
    return parse(*plain);
}

StoredReply packedJsonStored(const QByteArray &body, const QString &plistPath, qsizetype maxBytes)
{
    StoredReply stored;
    const std::optional<QByteArray> plain = StringHelper::gzipUnpack(body, maxBytes, &stored.tooLarge);
    if (plain)
        stored.reply = parse(*plain);
    // A body that fails to unpack or parse leaves reply empty, so isSuccess is false and no file
    // is written; tooLarge keeps whatever gzipUnpack reported.
    if (isSuccess(stored.reply))
        stored.written = PlistFile::write(plistPath, QVariant(stored.reply->toObject()));
    return stored;
}

ErrorCode errorCode(const QJsonValue &reply)
{
    ErrorCode code;
    if (!reply.isObject())
        return code;
    const QJsonObject obj = reply.toObject();
    if (!obj.contains(QStringLiteral("errorCode")))
        return code;
    const QJsonValue v = obj.value(QStringLiteral("errorCode"));
    // A key that holds JSON null exists but still counts as not present.
    code.present = !v.isNull() && !v.isUndefined();
    code.text = jsonText(v);
    code.number = jsonInt(v);
    return code;
}

bool isSuccess(const std::optional<QJsonValue> &reply)
{
    // A missing errorCode keeps number at 0, so an object without the key counts as success.
    return reply && reply->isObject() && errorCode(*reply).number == 0;
}

bool isSuccessText0(const std::optional<QJsonValue> &reply)
{
    // Unlike isSuccess, this fails an object with no errorCode or a null one.
    return reply && reply->isObject() && errorCode(*reply).present && errorCode(*reply).text == QLatin1String("0");
}

QJsonObject object(const std::optional<QJsonValue> &reply)
{
    return reply ? reply->toObject() : QJsonObject();
}

} // namespace Reply
