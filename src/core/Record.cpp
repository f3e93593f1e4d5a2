/*
 * Implements Record's access by name on top of the field() and flag() lookups that TC_RECORD
 * generates, trying text fields first and boolean flags second. value, setValue and clearValue are
 * the primitives. toMap, fillFromJson and fillFromMap walk fieldNames() and go only through those
 * three, so flags and fields behave alike on every path.
 */
#include "core/Record.h"

#include "core/JsonValue.h"

#include <QJsonValue>

namespace {
bool flagFromText(const QString &text)
{
    // Only "1" or "true" in any letter case sets a flag, so "yes", "TRUE " with a trailing space,
    // "0" and "" all clear it.
    return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}
} // namespace

std::optional<QString> Record::value(QStringView name) const
{
    if (const Field *f = field(name))
        return f->value();
    // flag() is declared non-const, so the cast is needed to reach it; the returned pointer is
    // only read here.
    if (const bool *b = const_cast<Record *>(this)->flag(name))
        return *b ? QStringLiteral("1") : QStringLiteral("0");
    return std::nullopt;
}

bool Record::setValue(QStringView name, const QString &text)
{
    if (Field *f = field(name)) {
        *f = text;
        return true;
    }
    if (bool *b = flag(name)) {
        *b = flagFromText(text);
        return true;
    }
    return false;
}

bool Record::clearValue(QStringView name)
{
    if (Field *f = field(name)) {
        f->clear();
        return true;
    }
    if (bool *b = flag(name)) {
        *b = false;
        return true;
    }
    return false;
}

QVariantMap Record::toMap() const
{
    QVariantMap map;
    for (const QString &name : fieldNames()) {
        // An absent field gives no value and so no key, which keeps a cleared field apart from one
        // holding ""; flags always get a key.
        if (const auto v = value(name))
            map.insert(name, *v);
    }
    return map;
}

void Record::fillFromJson(const QJsonObject &object)
{
    for (const QString &name : fieldNames()) {
        const auto it = object.constFind(name);
        if (it == object.constEnd())
            continue;
        const QJsonValue v = it.value();
        if (v.isNull() || v.isUndefined())
            clearValue(name);
        else if (v.isString() || v.isDouble() || v.isBool())
            setValue(name, jsonText(v));
    }
}

void Record::fillFromMap(const QVariantMap &map)
{
    for (const QString &name : fieldNames()) {
        const auto it = map.constFind(name);
        if (it == map.constEnd())
            continue;
        const QVariant &v = it.value();
        if (!v.isValid() || v.typeId() == QMetaType::Nullptr) {
            clearValue(name);
            continue;
        }
        // A QVariant wrapping a JSON null or undefined clears the field too, just as fillFromJson
        // does for a bare JSON null.
        if (v.typeId() == QMetaType::QJsonValue && (v.toJsonValue().isNull() || v.toJsonValue().isUndefined())) {
            clearValue(name);
            continue;
        }
        // When variantText yields no text, the field keeps its old value.
        if (const auto text = JsonValue::variantText(v))
            setValue(name, *text);
    }
}
