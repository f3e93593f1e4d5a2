#pragma once
#include "core/Record.h"

#include <QJsonArray>
#include <QList>
#include <QSharedPointer>

// One category button of the category browsers: a second-level category
// with its albums as the server sent them, or one album (third level)
// without a list.
#define TREASURY_MODE_FIELDS(X)                                                                                        \
    X(TCateId)                                                                                                         \
    X(TCateIdName)

class TreasuryMode : public Record
{
    TC_RECORD(TreasuryMode, TREASURY_MODE_FIELDS)

public:
    bool Selected = false;
    QJsonArray TCateListArr; // the entry's "cate3List" as received

    TreasuryMode() = default;
    TreasuryMode(const TreasuryMode &) = default;
    TreasuryMode &operator=(const TreasuryMode &) = default;

    // From a "cate2List" entry: cate2Id, cate2Name and its cate3List.
    static QSharedPointer<TreasuryMode> fromCate2(const QJsonObject &entry);
    // From a "cate3List" entry: cate3Id, cate3Name, unselected, no list.
    static QSharedPointer<TreasuryMode> fromCate3(const QJsonObject &entry);
};

using TreasuryModeList = QList<QSharedPointer<TreasuryMode>>;

TreasuryModeList cate2ModesFromJson(const QJsonArray &cate2List);
TreasuryModeList cate3ModesFromJson(const QJsonArray &cate3List);
