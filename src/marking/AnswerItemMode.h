#pragma once
#include "core/Record.h"

#include <QJsonObject>
#include <QList>
#include <QSharedPointer>
#include <QVariantMap>

// One item of a child's answer or of the teacher's marking; also the row of
// the child's answer table "AnswerItemList_<assignment id>_<child id>", whose
// columns are these fields in this order.
//
//   questionId   the question the item belongs to (absent for a batch remark)
//   answerItem   a text item's text; for a picture, voice or video item the
//                path of its file relative to the child's answer folder (the
//                child's items) or to the marking folder (the teacher's)
//   answerNum    the item's number; the teacher's files are named by it
//   answerType   "1" text, "2" picture, "3" voice, "4" video
//   createTime   creation time, decimal seconds since 1970
//   cycleNum     "0" for everything this client writes
//   isPiGai      "0" the child's item, "1" the teacher's
#define ANSWER_ITEM_MODE_FIELDS(X)                                                                                     \
    X(questionId)                                                                                                      \
    X(answerItem)                                                                                                      \
    X(answerNum)                                                                                                       \
    X(answerType)                                                                                                      \
    X(createTime)                                                                                                      \
    X(cycleNum)                                                                                                        \
    X(isPiGai)

class AnswerItemMode : public Record
{
    TC_RECORD(AnswerItemMode, ANSWER_ITEM_MODE_FIELDS)

public:
    AnswerItemMode() = default;
    AnswerItemMode(const AnswerItemMode &) = default;
    AnswerItemMode &operator=(const AnswerItemMode &) = default;

    // A record from an item dictionary: each field from the key of its own
    // name (numbers as their digits); a missing key leaves the field absent.
    static AnswerItemMode initwithdic(const QVariantMap &dic);
    static AnswerItemMode initwithdic(const QJsonObject &item);
};
