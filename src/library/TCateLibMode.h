#pragma once
#include "core/Record.h"

#include <QJsonArray>
#include <QList>
#include <QSharedPointer>

// One library item as the server lists it. The nine text fields are the
// item keys of every list answer, read by the one JSON reader (numbers as
// their digits). The two flags are the device's own: `isDown` is set from
// the local file whenever a row shows the item, `isDowning` while a download
// of it runs on the screen that shows it.
#define TCATE_LIB_MODE_FIELDS(X)                                                                                       \
    X(libId)                                                                                                           \
    X(libName)                                                                                                         \
    X(cate3Name)                                                                                                       \
    X(openTimes)                                                                                                       \
    X(fileSuffix)                                                                                                      \
    X(fileMd5)                                                                                                         \
    X(fileSize)                                                                                                        \
    X(isFavoured)                                                                                                      \
    X(fileUrl)

class TCateLibMode : public Record
{
    TC_RECORD(TCateLibMode, TCATE_LIB_MODE_FIELDS)

public:
    bool isDown = false;
    bool isDowning = false;

    TCateLibMode() = default;
    TCateLibMode(const TCateLibMode &) = default;
    TCateLibMode &operator=(const TCateLibMode &) = default;

    // "1" favoured: read by integer value.
    bool favoured() const;

    static QSharedPointer<TCateLibMode> fromJson(const QJsonObject &entry);
};

// Lists share their records: the favourites store and the screens hold the
// same objects, so a flag set on one shows everywhere.
using TCateLibList = QList<QSharedPointer<TCateLibMode>>;

// One record per object of `list`, in order; other entries are skipped.
TCateLibList libItemsFromJson(const QJsonArray &list);
