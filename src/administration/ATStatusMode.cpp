/*
 * Builds one attendance record from a reply entry, reading its four keys through jsonText;
 * `selected` keeps its default false.
 */
#include "administration/ATStatusMode.h"

#include "core/JsonValue.h"

QSharedPointer<ATStatusMode> ATStatusMode::fromEntry(const QJsonObject &entry)
{
    auto record = QSharedPointer<ATStatusMode>::create();
    record->ATUserId = jsonText(entry.value(QStringLiteral("userId")));
    record->ATUserName = jsonText(entry.value(QStringLiteral("userName")));
    record->ATIconUrl = jsonText(entry.value(QStringLiteral("thumbPortraitUrl")));
    record->ATStatus = jsonText(entry.value(QStringLiteral("status")));
    return record;
}
