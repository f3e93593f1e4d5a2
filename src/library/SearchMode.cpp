/*
 * Turns the server's hot-topic array into SearchMode records, in order, skipping entries that are
 * not objects.
 */
#include "library/SearchMode.h"

SearchModeList topicsFromJson(const QJsonArray &topicList)
{
    SearchModeList topics;
    for (const QJsonValue &entry : topicList) {
        if (!entry.isObject())
            continue;
        auto topic = QSharedPointer<SearchMode>::create();
        topic->fillFromJson(entry.toObject());
        topics.append(topic);
    }
    return topics;
}
