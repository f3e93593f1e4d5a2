/*
 * Builds the shared display record of one raw class-circle post and applies the teacher's
 * on-device like and comment changes to it. fromMessage reads the comment, favour and image arrays
 * and the single-value fields of a CCMessageMode through jsonText and jsonInt, and sets isFavour
 * from whether the given name appears among the favour names. The mutators change only the
 * record's own lists and flag, keeping posterFavour and isFavour in step.
 */
#include "communication/WFMessageBody.h"

#include "core/JsonValue.h"

#include <QJsonArray>

QSharedPointer<WFMessageBody> WFMessageBody::fromMessage(const CCMessageMode &post, const QString &userName)
{
    auto body = QSharedPointer<WFMessageBody>::create();
    for (const QJsonValue &c : post.CCcommentList.toArray()) {
        const QJsonObject comment = c.toObject();
        WFReplyBody reply;
        const QJsonValue id = comment.value(QLatin1String("messageCommentId"));
        // A missing or null id leaves messageCommentId unset, the same state as a comment added on
        // the device.
        if (!id.isUndefined() && !id.isNull())
            reply.messageCommentId = jsonText(id);
        reply.replyUser = jsonText(comment.value(QLatin1String("commentUserName")));
        reply.repliedUser = jsonText(comment.value(QLatin1String("targetUserName")));
        reply.replyInfo = jsonText(comment.value(QLatin1String("comment")));
        body->posterReplies.append(reply);
    }
    for (const QJsonValue &f : post.CCfavourList.toArray()) {
        const QJsonValue name = f.toObject().value(QLatin1String("favourUserName"));
        if (!name.isUndefined() && !name.isNull())
            body->posterFavour.append(jsonText(name));
    }
    for (const QJsonValue &i : post.CCimageList.toArray()) {
        const QJsonValue path = i.toObject().value(QLatin1String("imagePath"));
        if (!path.isUndefined() && !path.isNull())
            body->posterPostImage.append(jsonText(path));
    }
    body->posterContent = jsonText(post.CCcontent);
    body->posterTime = jsonText(post.CCcreateTime);
    body->messageId = jsonText(post.CCmessageId);
    body->posterImgstr = jsonText(post.CCcreatorPortraitUrl);
    body->posterName = jsonText(post.CCcreatorName);
    body->posterIntro = typeLabel(post.CCmessageType);
    // An exact, case-sensitive match of the display name decides the teacher's own favour.
    body->isFavour = body->posterFavour.contains(userName);
    return body;
}

QString WFMessageBody::typeLabel(const QJsonValue &messageType)
{
    switch (jsonInt(messageType)) {
    case 0:
        return QStringLiteral("照片");
    case 1:
        return QStringLiteral("课程");
    case 2:
        return QStringLiteral("食谱");
    default:
        return {};
    }
}

void WFMessageBody::addFavour(const QString &userName)
{
    // The name is appended even if already present; removeFavour drops every entry of it, so one
    // remove undoes repeated adds.
    posterFavour.append(userName);
    isFavour = true;
}

void WFMessageBody::removeFavour(const QString &userName)
{
    posterFavour.removeAll(userName);
    isFavour = false;
}

void WFMessageBody::addComment(const QString &userName, const QString &text)
{
    // A new comment has no server id and no replied user, so its line() has no reply form.
    posterReplies.append(WFReplyBody{userName, std::nullopt, QString(), text});
}

void WFMessageBody::removeComment(qsizetype index)
{
    // An out-of-range index, negative included, is ignored rather than asserting.
    if (index >= 0 && index < posterReplies.size())
        posterReplies.removeAt(index);
}
