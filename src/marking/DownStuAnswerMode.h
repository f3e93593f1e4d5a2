#pragma once
#include "core/Record.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSharedPointer>
#include <QStringList>

// The top level of one downloaded answer JSON: the times, the ids and the
// answer entries as they came. Declared in this order: beginSendbackTime,
// assignmentId, endSubmitTime, studentId, endSendbackTime, beginAnswerTime,
// answerList, beginSubmitTime, endAnswerTime, classId. Every field but
// `answerList` is text; the entries keep every key they arrived with.
#define DOWN_STU_ANSWER_MODE_FIELDS(X)                                                                                 \
    X(beginSendbackTime)                                                                                               \
    X(assignmentId)                                                                                                    \
    X(endSubmitTime)                                                                                                   \
    X(studentId)                                                                                                       \
    X(endSendbackTime)                                                                                                 \
    X(beginAnswerTime)                                                                                                 \
    X(beginSubmitTime)                                                                                                 \
    X(endAnswerTime)                                                                                                   \
    X(classId)

class DownStuAnswerMode : public Record
{
    TC_RECORD(DownStuAnswerMode, DOWN_STU_ANSWER_MODE_FIELDS)

public:
    // The answer entries, one object per question answered.
    QJsonArray answerList;

    DownStuAnswerMode() = default;
    DownStuAnswerMode(const DownStuAnswerMode &) = default;
    DownStuAnswerMode &operator=(const DownStuAnswerMode &) = default;

    // Every declared field in order, `answerList` in its place.
    static QStringList declaredFieldNames();

    // The ten fields from the top-level keys of the same names; a key that
    // is missing leaves its field absent (an empty `answerList`).
    static QSharedPointer<DownStuAnswerMode> fromJson(const QJsonObject &answerJson);

    // Whether both name the same assignment and child (text equality).
    bool sameSetAs(const DownStuAnswerMode &other) const;
};

using DownStuAnswerModeList = QList<QSharedPointer<DownStuAnswerMode>>;

// The answer sets filed since start-up, one per assignment and child.
namespace AnswerSets {
// Whether `sets` holds a set for the assignment and child of `set`.
bool exists(const DownStuAnswerModeList &sets, const DownStuAnswerMode &set);
// Puts `set` in the place of the stored set of its assignment and child;
// appends it when there is none.
void update(DownStuAnswerModeList &sets, const QSharedPointer<DownStuAnswerMode> &set);
} // namespace AnswerSets
