#pragma once
#include <QJsonValue>
#include <QtGlobal>
#include <optional>

// The one conversion of a number from outside (a server's reply, a chat
// frame, a package, a stored file) into a whole number of 64 bits: cut
// toward zero; none for NaN, an infinity or a value past 64 bits, which the
// caller reads as it reads an unreadable value. Every cast of such a number
// goes through here. Header-only, so that the sandbox's servers use it too.
namespace Numbers {

inline std::optional<qint64> wholeNumber(double value)
{
    // -2^63 is exact as a double, and 2^63 is the first double past qint64;
    // NaN fails both comparisons.
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0)
        return static_cast<qint64>(value);
    return std::nullopt;
}

// A JSON value as QJsonValue::toDouble() reads it (no number reads as 0),
// exact for an integer the parser kept whole: 2^63 - 1 rounds up to 2^63 as
// a double, yet fits.
inline std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    const double d = value.toDouble();
    if (const std::optional<qint64> n = wholeNumber(d))
        return n;
    if (const qint64 n = value.toInteger(0); n != 0 && double(n) == d)
        return n;
    return std::nullopt;
}

} // namespace Numbers
