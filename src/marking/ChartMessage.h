#pragma once
#include <QList>
#include <QSizeF>
#include <QString>
#include <QUrl>

// One entry of the marking conversation: a time row (`showTime`) or one
// answer item of the child or one comment of the teacher. A plain record;
// texts start absent (null), numbers at 0, flags false.
class ChartMessage
{
public:
    bool showTime = false;
    // A time row's moment, decimal seconds since 1970.
    QString CommitTime;
    // Whose folders hold the item's file.
    QString ClassId;
    QString StuId;
    // 0 the child's item (left); any other value the teacher's (right).
    int messageType = 0;
    // 1 text, 2 picture, 3 voice, 4 video.
    int contentType = 0;
    QString name;
    // The author's portrait address; "" selects the built-in placeholder.
    QString icon;
    // Creation time, decimal seconds since 1970.
    QString time;
    // A text item's text; any other kind's file path relative to the child
    // folder or the marking folder.
    QString content;
    QUrl assetPropertyURL;
    QSizeF PicSize;
    QString assignmentId;
    QString questionId;
    // The item number ("answerNum").
    int resourceIndex = 0;
    float autioDurationTime = 0;

    enum ContentType { Text = 1, Picture = 2, Voice = 3, Video = 4 };
    bool isTeacher() const { return messageType != 0; }
};

using ChartMessageList = QList<ChartMessage>;
