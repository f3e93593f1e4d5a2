#pragma once
#include "core/Record.h"

#include <QJsonObject>
#include <QList>
#include <QSharedPointer>

// One child's attendance on the shown day, from an entry of the day's
// records. `selected` is its tick in the batch chooser.
#define AT_STATUS_MODE_FIELDS(X)                                                                                       \
    X(ATUserId)                                                                                                        \
    X(ATUserName)                                                                                                      \
    X(ATIconUrl)                                                                                                       \
    X(ATStatus)

class ATStatusMode : public Record
{
    TC_RECORD(ATStatusMode, AT_STATUS_MODE_FIELDS)

public:
    bool selected = false;

    ATStatusMode() = default;
    ATStatusMode(const ATStatusMode &) = default;
    ATStatusMode &operator=(const ATStatusMode &) = default;

    // "userId", "userName", "thumbPortraitUrl" and "status", each read as
    // text whatever JSON type it came in.
    static QSharedPointer<ATStatusMode> fromEntry(const QJsonObject &entry);
};

// The screen's list owns the records; the batch chooser works on the same ones.
using ATStatusModeList = QList<QSharedPointer<ATStatusMode>>;
