/*
 * Turns loosely typed server values into text or 64-bit integers, and seconds into milliseconds,
 * without overflowing. Doubles become integers through Numbers::wholeNumber. Where it gives none,
 * the callers here either print the double in shortest form or clamp it by sign. jsonText and
 * variantText share numberText, so a number prints the same whether it arrives as JSON or as a
 * variant.
 */
#include "core/JsonValue.h"

#include "platform/WholeNumber.h"

#include <QtNumeric>
#include <cmath>
#include <limits>

namespace JsonValue {

std::optional<qint64> millisecondsOfSeconds(double seconds)
{
    // The product can be out of range or NaN, and wholeNumber decides what follows. For example,
    // 1.5 seconds becomes 1500.0 before the conversion.
    return Numbers::wholeNumber(seconds * 1000.0);
}

std::optional<qint64> millisecondsOfWholeSeconds(qint64 seconds)
{
    qint64 ms = 0;
    // qMulOverflow reports overflow instead of wrapping, so seconds beyond about 9.22e15 in either
    // direction give none.
    if (qMulOverflow(seconds, qint64(1000), &ms))
        return std::nullopt;
    return ms;
}

static QString numberText(double d)
{
    // NaN and infinities print as empty text.
    if (!std::isfinite(d))
        return QString();
    // Integral values up to 2^63 print as plain digits; everything else in the
    // shortest form that reads back to the same double.
    if (d == std::trunc(d) && std::fabs(d) < 9.2e18)
        if (const std::optional<qint64> n = Numbers::wholeNumber(d))
            return QString::number(*n);
    // For example, 3.0 prints "3" through the integer branch, 0.1 prints "0.1", and 1e20 falls
    // through to here and prints "1e+20".
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

QString jsonText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return numberText(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return QString();
    }
}

static qint64 leadingInteger(QStringView text)
{
    // Reads optional blanks, one sign, then digits, and stops at the first other character. "
    // -42abc" gives -42, and "abc" gives 0.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    qint64 result = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        // This is checked before multiplying, so the value saturates instead of overflowing.
        // "-9223372036854775808" stops at its last digit and returns the minimum; a longer run of
        // digits with no sign returns the maximum.
        if (result > (max - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : max;
        result = result * 10 + digit;
    }
    return negative ? -result : result;
}

static qint64 clampDouble(double d)
{
    if (const std::optional<qint64> n = Numbers::wholeNumber(d))
        return *n;
    // NaN gives 0. Any other value wholeNumber rejects is treated as out of range and clamped by
    // its sign.
    if (std::isnan(d))
        return 0;
    return d > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 jsonInt(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return clampDouble(value.toDouble());
    case QJsonValue::String:
        return leadingInteger(value.toString());
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return 0;
    }
}

std::optional<QString> variantText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        // Signed and unsigned types are widened separately, so a ULongLong above the qint64
        // maximum still prints its true digits.
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(value.toDouble());
    case QMetaType::QByteArray:
        // Bytes are read as UTF-8.
        return QString::fromUtf8(value.toByteArray());
    case QMetaType::QJsonValue: {
        const QJsonValue json = value.toJsonValue();
        // A JSON value inside a variant prints as jsonText does, but null, arrays and objects give
        // none instead of empty text.
        if (json.isString() || json.isDouble() || json.isBool())
            return jsonText(json);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace JsonValue
