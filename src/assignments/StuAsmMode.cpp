#include "assignments/StuAsmMode.h"

namespace {
const QString kSelected = QStringLiteral("Selected");
}

QStringList StuAsmMode::declaredFieldNames()
{
    static const QStringList names = QStringList{kSelected} + staticFieldNames();
    return names;
}

void StuAsmMode::fillFromDictionary(const QVariantMap &dic)
{
    fillFromMap(dic);
    const auto it = dic.constFind(kSelected);
    if (it != dic.constEnd())
        Selected = it->toBool();
}

QVariantMap StuAsmMode::toDictionary() const
{
    QVariantMap dic;
    dic.insert(kSelected, Selected);
    for (const QString &name : staticFieldNames())
        dic.insert(name, value(name).value_or(QString()));
    return dic;
}

QSharedPointer<StuAsmMode> StuAsmMode::fromDictionary(const QVariantMap &dic)
{
    auto stu = QSharedPointer<StuAsmMode>::create();
    stu->fillFromDictionary(dic);
    return stu;
}
