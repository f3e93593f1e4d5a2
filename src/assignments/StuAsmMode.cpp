/*
 * Converts a StuAsmMode to and from a QVariantMap. Text fields go through Record's map handling,
 * while Selected is treated separately as a boolean.
 */
#include "assignments/StuAsmMode.h"

namespace {
const QString kSelected = QStringLiteral("Selected");
}

QStringList StuAsmMode::declaredFieldNames()
{
    return staticFieldNames();
}

void StuAsmMode::fillFromDictionary(const QVariantMap &dic)
{
    fillFromMap(dic);
    const auto it = dic.constFind(kSelected);
    // Only a value of boolean type is applied here; any other type leaves Selected as
    // fillFromMap() set it.
    if (it != dic.constEnd() && it->typeId() == QMetaType::Bool)
        Selected = it->toBool();
}

QVariantMap StuAsmMode::toDictionary() const
{
    QVariantMap dic;
    for (const QString &name : staticFieldNames()) {
        // A flag becomes true only when its text is exactly "1".
        if (isFlag(name))
            dic.insert(name, value(name) == QLatin1String("1"));
        else
            dic.insert(name, value(name).value_or(QString()));
    }
    return dic;
}

QSharedPointer<StuAsmMode> StuAsmMode::fromDictionary(const QVariantMap &dic)
{
    auto stu = QSharedPointer<StuAsmMode>::create();
    stu->fillFromDictionary(dic);
    return stu;
}
