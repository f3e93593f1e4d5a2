#pragma once
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

// One class-circle post exactly as the server sent it: each field holds the
// JSON value of its key unchanged (undefined when the key is missing).
class CCMessageMode
{
public:
    QJsonValue CCmessageId;          // "messageId"
    QJsonValue CCcontent;            // "content"
    QJsonValue CCfavourList;         // "favourList"
    QJsonValue CCcreatorPortraitUrl; // "creatorPortraitUrl"
    QJsonValue CCcreatorName;        // "creatorName"
    QJsonValue CCimageList;          // "imageList"
    QJsonValue CChasBeenFavoured;    // "hasBeenFavoured" (not used: favours come from the list)
    QJsonValue CCcommentList;        // "commentList"
    QJsonValue CCcreatorId;          // "creatorId" (not used)
    QJsonValue CCcreateTime;         // "createTime"
    QJsonValue CCmessageType;        // "messageType", text or number

    static CCMessageMode fromJson(const QJsonObject &post);
    // The posts of a "refreshClassSnsMessage" answer, in order; entries that
    // are no objects are skipped. A missing list gives none.
    static QList<CCMessageMode> listFromAnswer(const QJsonObject &answer);
};
