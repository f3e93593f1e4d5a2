/*
 * Builds message records from the JSON of a class-message answer. fromJson assigns each field
 * straight from the key of the same name, with no checks; an absent key reads as an undefined
 * value. listFromAnswer turns each object entry of the answer's list into one record.
 */
#include "communication/CCMessageMode.h"

#include <QJsonArray>

CCMessageMode CCMessageMode::fromJson(const QJsonObject &post)
{
    CCMessageMode m;
    m.CCmessageId = post.value(QLatin1String("messageId"));
    m.CCcontent = post.value(QLatin1String("content"));
    m.CCfavourList = post.value(QLatin1String("favourList"));
    m.CCcreatorPortraitUrl = post.value(QLatin1String("creatorPortraitUrl"));
    m.CCcreatorName = post.value(QLatin1String("creatorName"));
    m.CCimageList = post.value(QLatin1String("imageList"));
    m.CChasBeenFavoured = post.value(QLatin1String("hasBeenFavoured"));
    m.CCcommentList = post.value(QLatin1String("commentList"));
    m.CCcreatorId = post.value(QLatin1String("creatorId"));
    m.CCcreateTime = post.value(QLatin1String("createTime"));
    m.CCmessageType = post.value(QLatin1String("messageType"));
    return m;
}

QList<CCMessageMode> CCMessageMode::listFromAnswer(const QJsonObject &answer)
{
    QList<CCMessageMode> posts;
    // A missing or non-array clsMsgInfoList yields an empty list, and non-object entries are
    // skipped.
    for (const QJsonValue &entry : answer.value(QLatin1String("clsMsgInfoList")).toArray())
        if (entry.isObject())
            posts.append(fromJson(entry.toObject()));
    return posts;
}
