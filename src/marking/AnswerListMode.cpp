/*
 * Adds answerItemList to the declared field order of AnswerListMode and builds an entry from its
 * JSON object.
 */
#include "marking/AnswerListMode.h"

#include <QJsonArray>

QStringList AnswerListMode::declaredFieldNames()
{
    // The list is built once, with answerItemList inserted just before questionSubScore.
    static const QStringList names = [] {
        QStringList list = staticFieldNames();
        list.insert(list.indexOf(QStringLiteral("questionSubScore")), QStringLiteral("answerItemList"));
        return list;
    }();
    return names;
}

AnswerListMode AnswerListMode::fromJson(const QJsonObject &entry)
{
    AnswerListMode mode;
    mode.fillFromJson(entry);
    // Only object items are kept, each converted whole to a variant map.
    for (const QJsonValue &item : entry.value(QStringLiteral("answerItemList")).toArray()) {
        if (item.isObject())
            mode.answerItemList.append(item.toObject().toVariantMap());
    }
    return mode;
}
