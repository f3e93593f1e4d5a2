/*
 * Fills a class from its dictionary. fillFromMap sets the record fields by key, then studentList
 * is kept as the raw list.
 */
#include "administration/ClassModel.h"

void ClassModel::fillFromDictionary(const QVariantMap &dic)
{
    fillFromMap(dic);
    const auto it = dic.constFind(QStringLiteral("studentList"));
    if (it != dic.constEnd() && it->typeId() == QMetaType::QVariantList)
        studentList = it->toList();
}

QSharedPointer<ClassModel> ClassModel::fromDictionary(const QVariantMap &dic)
{
    auto model = QSharedPointer<ClassModel>::create();
    model->fillFromDictionary(dic);
    return model;
}
