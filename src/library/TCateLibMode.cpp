/*
 * Builds library item records from the server's JSON and reads the favoured flag.
 */
#include "library/TCateLibMode.h"

#include "core/JsonValue.h"

bool TCateLibMode::favoured() const
{
    // The text goes through jsonInt, so the flag is judged by its integer value rather than by
    // exact text.
    return jsonInt(QJsonValue(isFavoured.text())) == 1;
}

QSharedPointer<TCateLibMode> TCateLibMode::fromJson(const QJsonObject &entry)
{
    auto item = QSharedPointer<TCateLibMode>::create();
    item->fillFromJson(entry);
    return item;
}

TCateLibList libItemsFromJson(const QJsonArray &list)
{
    TCateLibList items;
    items.reserve(list.size());
    for (const QJsonValue &entry : list) {
        if (entry.isObject())
            items.append(TCateLibMode::fromJson(entry.toObject()));
    }
    return items;
}
