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
// below in this order. The text fields are the record's columns in the
// assignment's children table ("ExitAnsList_<assignment id>", key `stuId`);
// `Selected` is kept in memory and in the children-list file only.
//
// `statusId`: numeric below 4 not handed in; "4" handed in; "5" on the device;
// "6" in progress at the server; "7" marked on the device, waiting for upload;
// "8" sent back; "9", "10" later server states.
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
    TC_RECORD(StuAsmMode, STU_ASM_MODE_FIELDS)

public:
    bool Selected = false;

    StuAsmMode() = default;
    StuAsmMode(const StuAsmMode &) = default;
    StuAsmMode &operator=(const StuAsmMode &) = default;

    // Every declared field in order: "Selected", then the text fields.
    static QStringList declaredFieldNames();

    // Key-value filling: a key naming a text field sets it (see
    // Record::fillFromMap), "Selected" sets the flag; other keys are ignored.
    void fillFromDictionary(const QVariantMap &dic);
    // One entry for every declared field: "Selected" as a boolean, each text
    // field as its text, "" when absent.
    QVariantMap toDictionary() const;

    static QSharedPointer<StuAsmMode> fromDictionary(const QVariantMap &dic);
};

using StuAsmModeList = QList<QSharedPointer<StuAsmMode>>;
