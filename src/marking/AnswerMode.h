#pragma once
#include "core/Record.h"

#include <QVariantMap>

// An answer item that also carries the address of the picture or clip it
// was made from. The first six fields mean what they mean for AnswerItemMode.
#define ANSWER_MODE_FIELDS(X)                                                                                          \
    X(answerItem)                                                                                                      \
    X(answerNum)                                                                                                       \
    X(answerType)                                                                                                      \
    X(createTime)                                                                                                      \
    X(cycleNum)                                                                                                        \
    X(isPiGai)                                                                                                         \
    X(assetPropertyURL)

class AnswerMode : public Record
{
    TC_RECORD(AnswerMode, ANSWER_MODE_FIELDS)

public:
    AnswerMode() = default;
    AnswerMode(const AnswerMode &) = default;
    AnswerMode &operator=(const AnswerMode &) = default;

    // Key-value filling: each key naming a field sets it, others are ignored.
    void fillFromDictionary(const QVariantMap &dic) { fillFromMap(dic); }
};
