#pragma once
#include "core/Record.h"

#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

// One answer entry with its question's data. `questionId`, `studentScore`
// and `answerItemList` mean what the keys of an answer entry mean; the
// entry's items are kept whole. Declared in this order: needCorrect,
// questionType, questionNum, answerTime, answerItemList, questionSubScore,
// remarkId, studentScore, questionAnswer, studentAnswer, questionId,
// questionScore, optionsCount.
#define ANSWER_LIST_MODE_FIELDS(X)                                                                                     \
    X(needCorrect)                                                                                                     \
    X(questionType)                                                                                                    \
    X(questionNum)                                                                                                     \
    X(answerTime)                                                                                                      \
    X(questionSubScore)                                                                                                \
    X(remarkId)                                                                                                        \
    X(studentScore)                                                                                                    \
    X(questionAnswer)                                                                                                  \
    X(studentAnswer)                                                                                                   \
    X(questionId)                                                                                                      \
    X(questionScore)                                                                                                   \
    X(optionsCount)

class AnswerListMode : public Record
{
    TC_RECORD(AnswerListMode, ANSWER_LIST_MODE_FIELDS)

public:
    // The entry's items, each with every key it came with.
    QList<QVariantMap> answerItemList;

    AnswerListMode() = default;
    AnswerListMode(const AnswerListMode &) = default;
    AnswerListMode &operator=(const AnswerListMode &) = default;

    // Every declared field in order, `answerItemList` in its place.
    static QStringList declaredFieldNames();
    // An entry of the answer JSON: the text fields from their keys, the
    // items from "answerItemList" (objects only).
    static AnswerListMode fromJson(const QJsonObject &entry);
};
