#pragma once
#include "core/Record.h"

#include <QList>
#include <QSharedPointer>
#include <QStringList>
#include <QVariantMap>

// One child's work on one assignment. Records are shared by reference: the
// task hub, the shared state's lists and queues, the pickers and the marking
// screen all hold and change the very same record.
//
// `Selected` (the tick in a picker) is declared first, then the text fields
// below in this order. All of them, in this order, are the columns of the
// assignment's children table ("ExitAnsList_<assignment id>", key `stuId`):
// an insert writes `Selected` as "0" or "1"; an update leaves it alone, as
// it sets text fields only.
//
// `statusId`: numeric below 4 not handed in; "4" handed in; "5" on the device;
// "6" in progress at the server; "7" marked on the device, waiting for upload;
// "8" sent back; "9", "10" later server states.
#define STU_ASM_MODE_FLAGS(X) X(Selected)
#define STU_ASM_MODE_FIELDS(X)                                                                                         \
    X(respath)                                                                                                         \
    X(questionId)                                                                                                      \
    X(AnsItemTableName)                                                                                                \
    X(stuName)                                                                                                         \
    X(portraitUrl)                                                                                                     \
    X(stuId)                                                                                                           \
    X(statusId)                                                                                                        \
    X(assignTime)                                                                                                      \
    X(beginAnswerTime)                                                                                                 \
    X(endAnswerTime)                                                                                                   \
    X(beginSubmitTime)                                                                                                 \
    X(endSubmitTime)                                                                                                   \
    X(beginSendbackTime)                                                                                               \
    X(endSendbackTime)                                                                                                 \
    X(fileUrl)                                                                                                         \
    X(score)

class StuAsmMode : public Record
{
    TC_RECORD_WITH_FLAGS(StuAsmMode, STU_ASM_MODE_FLAGS, STU_ASM_MODE_FIELDS)

public:
    StuAsmMode() = default;
    StuAsmMode(const StuAsmMode &) = default;
    StuAsmMode &operator=(const StuAsmMode &) = default;

    // Every declared field in order: "Selected", then the text fields (the
    // same as staticFieldNames()).
    static QStringList declaredFieldNames();

    // Key-value filling: a key naming a text field sets it (see
    // Record::fillFromMap), "Selected" sets the flag (a boolean, "1" or
    // "true"); other keys are ignored.
    void fillFromDictionary(const QVariantMap &dic);
    // One entry for every declared field: "Selected" as a boolean, each text
    // field as its text, "" when absent.
    QVariantMap toDictionary() const;

    static QSharedPointer<StuAsmMode> fromDictionary(const QVariantMap &dic);
};

using StuAsmModeList = QList<QSharedPointer<StuAsmMode>>;
