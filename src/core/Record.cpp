#include "core/Record.h"

#include "core/JsonValue.h"

#include <QJsonValue>

std::optional<QString> Record::value(QStringView name) const
{
    const Field *f = field(name);
    return f ? f->value() : std::nullopt;
}

bool Record::setValue(QStringView name, const QString &text)
{
    Field *f = field(name);
    if (!f)
        return false;
    *f = text;
    return true;
}

bool Record::clearValue(QStringView name)
{
    Field *f = field(name);
    if (!f)
        return false;
    f->clear();
    return true;
}

QVariantMap Record::toMap() const
{
    QVariantMap map;
    for (const QString &name : fieldNames()) {
        if (const Field *f = field(name); f && f->isPresent())
            map.insert(name, f->text());
    }
    return map;
}

void Record::fillFromJson(const QJsonObject &object)
{
    for (const QString &name : fieldNames()) {
        const auto it = object.constFind(name);
        if (it == object.constEnd())
            continue;
        Field *f = field(name);
        const QJsonValue v = it.value();
        if (v.isNull() || v.isUndefined())
            f->clear();
        else if (v.isString() || v.isDouble() || v.isBool())
            *f = jsonText(v);
    }
}

void Record::fillFromMap(const QVariantMap &map)
{
    for (const QString &name : fieldNames()) {
        const auto it = map.constFind(name);
        if (it == map.constEnd())
            continue;
        Field *f = field(name);
        const QVariant &v = it.value();
        if (!v.isValid() || v.typeId() == QMetaType::Nullptr) {
            f->clear();
            continue;
        }
        if (v.typeId() == QMetaType::QJsonValue && (v.toJsonValue().isNull() || v.toJsonValue().isUndefined())) {
            f->clear();
            continue;
        }
        if (const auto text = JsonValue::variantText(v))
            *f = *text;
    }
}
