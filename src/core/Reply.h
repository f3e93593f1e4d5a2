#pragma once
#include "StringHelper.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// Decoding of server replies and the reading of their `errorCode`.
namespace Reply {

// Body decoded in the charset the reply declares (UTF-8 when none), then parsed.
std::optional<QJsonValue> textJson(const QByteArray &body, const QByteArray &contentType = {});
// The body itself parsed as JSON.
std::optional<QJsonValue> bodyJson(const QByteArray &body);
// The body gunzipped (gzip or zlib header), then parsed. A body that
// unpacks to more than `maxBytes` gives no object and sets `tooLarge`.
std::optional<QJsonValue> packedJson(const QByteArray &body, qsizetype maxBytes = StringHelper::kMaxUnpackedBytes,
                                     bool *tooLarge = nullptr);

// A packed reply decoded and, when it is an object whose errorCode reads as
// success, written whole to `plistPath` as a property list (atomically).
// Touches nothing shared, so a large reply can be handled on a worker.
struct StoredReply
{
    std::optional<QJsonValue> reply;
    bool written = false;
    bool tooLarge = false; // no object: it unpacks to more than the ceiling
};
StoredReply packedJsonStored(const QByteArray &body, const QString &plistPath,
                             qsizetype maxBytes = StringHelper::kMaxUnpackedBytes);

struct ErrorCode
{
    bool present = false;
    int number = 0; // leading digits, 0 when missing or not a number
    QString text;   // the code as text ("" when missing)
};
ErrorCode errorCode(const QJsonValue &reply);

// The standard test: a JSON object whose errorCode reads as 0 (or is missing).
bool isSuccess(const std::optional<QJsonValue> &reply);
// The variant that compares the code with the text "0": a missing code is no success.
bool isSuccessText0(const std::optional<QJsonValue> &reply);

QJsonObject object(const std::optional<QJsonValue> &reply);

} // namespace Reply
