#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <optional>

// Reading server values whatever JSON type they arrive in: the server sends
// numbers where texts are expected and the reverse.
namespace JsonValue {

// A value as text: a string as it is; a number as its decimal digits (an
// integral number without ".0" or exponent); true/false as "1"/"0";
// null, undefined, arrays and objects as "".
QString jsonText(const QJsonValue &value);

// A value as an integer: a number truncated towards zero; a string read by
// its leading digits (leading blanks and one sign allowed), else 0; true as 1;
// anything else 0. Out-of-range values are clamped.
qint64 jsonInt(const QJsonValue &value);

// Whole numbers from outside go through Numbers::wholeNumber.
// A time from outside in seconds since 1970 (a fraction allowed) as
// milliseconds since 1970, truncated towards zero; none when it is no
// number or its milliseconds lie outside 64 bits.
std::optional<qint64> millisecondsOfSeconds(double seconds);
// The same for a time read as whole seconds.
std::optional<qint64> millisecondsOfWholeSeconds(qint64 seconds);

// The same reading for values taken from property lists or variant maps.
// Invalid, null, list and map values give std::nullopt.
std::optional<QString> variantText(const QVariant &value);

} // namespace JsonValue

using JsonValue::jsonInt;
using JsonValue::jsonText;
