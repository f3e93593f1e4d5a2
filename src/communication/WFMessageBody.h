#pragma once
#include "communication/CCMessageMode.h"
#include "communication/WFReplyBody.h"

#include <QList>
#include <QSharedPointer>
#include <QStringList>

// One class-circle post as shown: the single state of a post on the device.
// The feed's list of loaded posts and each row's layout model share the one
// record, and the like, comment and delete actions change it in place. The
// teacher is recognised by her display name throughout.
class WFMessageBody
{
public:
    QString messageId;                // the post's server id
    QString posterImgstr;             // portrait URL; empty when the poster has none
    QString posterName;               // the poster's display name
    QString posterIntro;              // the type's label: "照片", "课程", "食谱" or empty
    QString posterContent;            // the text as sent, emoticon codes included
    QString posterTime;               // the creation time as the server sends it
    QStringList posterPostImage;      // full-size picture URLs, in answer order
    QStringList posterFavour;         // names of the users who favoured the post
    QList<WFReplyBody> posterReplies; // the comments, in answer order
    bool isFavour = false;            // the teacher is among posterFavour

    // The record of one raw post; `userName` is the signed-in teacher's.
    // A favour or picture entry without its name or path is skipped.
    static QSharedPointer<WFMessageBody> fromMessage(const CCMessageMode &post, const QString &userName);
    // The type label of a `messageType` value (a missing or non-numeric value
    // counts as 0): 0 "照片", 1 "课程", 2 "食谱", otherwise "".
    static QString typeLabel(const QJsonValue &messageType);

    // The changes the teacher makes on the device.
    void addFavour(const QString &userName);
    void removeFavour(const QString &userName); // every entry of the name
    void addComment(const QString &userName, const QString &text);
    void removeComment(qsizetype index); // an index outside the list changes nothing
};

using WFMessageBodyList = QList<QSharedPointer<WFMessageBody>>;
