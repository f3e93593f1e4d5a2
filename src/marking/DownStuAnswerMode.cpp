/*
 * Builds answer records from downloaded JSON. fillFromJson fills the text fields, and fromJson
 * adds answerList. sameSetAs matches the assignment and child ids, which AnswerSets uses to keep
 * one set per pair.
 */
#include "marking/DownStuAnswerMode.h"

QStringList DownStuAnswerMode::declaredFieldNames()
{
    static const QStringList names = [] {
        QStringList list = staticFieldNames();
        // Puts answerList just before beginSubmitTime; the list is built once.
        list.insert(list.indexOf(QStringLiteral("beginSubmitTime")), QStringLiteral("answerList"));
        return list;
    }();
    return names;
}

QSharedPointer<DownStuAnswerMode> DownStuAnswerMode::fromJson(const QJsonObject &answerJson)
{
    auto set = QSharedPointer<DownStuAnswerMode>::create();
    set->fillFromJson(answerJson);
    set->answerList = answerJson.value(QStringLiteral("answerList")).toArray();
    return set;
}

bool DownStuAnswerMode::sameSetAs(const DownStuAnswerMode &other) const
{
    return assignmentId.text() == other.assignmentId.text() && studentId.text() == other.studentId.text();
}

bool AnswerSets::exists(const DownStuAnswerModeList &sets, const DownStuAnswerMode &set)
{
    // Null entries never match.
    return std::any_of(sets.cbegin(), sets.cend(),
                       [&set](const auto &stored) { return stored && stored->sameSetAs(set); });
}

void AnswerSets::update(DownStuAnswerModeList &sets, const QSharedPointer<DownStuAnswerMode> &set)
{
    if (!set)
        return;
    for (auto &stored : sets) {
        if (stored && stored->sameSetAs(*set)) {
            // Replaces only the first matching entry.
            stored = set;
            return;
        }
    }
    sets.append(set);
}
