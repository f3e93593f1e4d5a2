#pragma once
#include "core/Record.h"

#include <QList>
#include <QSharedPointer>

// One child of a class. `studentId` is also the child's user id in the
// instant-messaging service. Filled by key (Record::fillFromMap /
// fillFromJson): keys that name no field are ignored, a missing key leaves
// the field absent.
#define STU_MODE_FIELDS(X)                                                                                             \
    X(gender)                                                                                                          \
    X(studentId)                                                                                                       \
    X(studentName)                                                                                                     \
    X(portraitUrl)                                                                                                     \
    X(classId)                                                                                                         \
    X(className)

class StuMode : public Record
{
    TC_RECORD(StuMode, STU_MODE_FIELDS)

public:
    StuMode() = default;
    StuMode(const StuMode &) = default;
    StuMode &operator=(const StuMode &) = default;

    // A new record filled by key from one child dictionary.
    static QSharedPointer<StuMode> fromDictionary(const QVariantMap &dic);
};

// Records are shared: a screen handed a child keeps that very record.
using StuModeList = QList<QSharedPointer<StuMode>>;
