/*
 * Builds an AnswerItemMode by filling a default record from a variant map or a JSON object.
 */
#include "marking/AnswerItemMode.h"

AnswerItemMode AnswerItemMode::initwithdic(const QVariantMap &dic)
{
    AnswerItemMode item;
    item.fillFromMap(dic);
    return item;
}

AnswerItemMode AnswerItemMode::initwithdic(const QJsonObject &item)
{
    AnswerItemMode record;
    record.fillFromJson(item);
    return record;
}
