/*
 * Builds category-browser entries from the server's category JSON. Second-level entries keep their
 * raw third-level array for later use; third-level entries carry only an id and a name. Both
 * readers skip entries that are not objects and keep the array's order.
 */
#include "library/TreasuryMode.h"

#include "core/JsonValue.h"

QSharedPointer<TreasuryMode> TreasuryMode::fromCate2(const QJsonObject &entry)
{
    auto mode = QSharedPointer<TreasuryMode>::create();
    // Fields are set only when their key is present; otherwise they keep their default.
    if (entry.contains(QStringLiteral("cate2Id")))
        mode->TCateId = jsonText(entry.value(QStringLiteral("cate2Id")));
    if (entry.contains(QStringLiteral("cate2Name")))
        mode->TCateIdName = jsonText(entry.value(QStringLiteral("cate2Name")));
    // A missing or non-array cate3List gives an empty array.
    mode->TCateListArr = entry.value(QStringLiteral("cate3List")).toArray();
    return mode;
}

QSharedPointer<TreasuryMode> TreasuryMode::fromCate3(const QJsonObject &entry)
{
    auto mode = QSharedPointer<TreasuryMode>::create();
    if (entry.contains(QStringLiteral("cate3Id")))
        mode->TCateId = jsonText(entry.value(QStringLiteral("cate3Id")));
    if (entry.contains(QStringLiteral("cate3Name")))
        mode->TCateIdName = jsonText(entry.value(QStringLiteral("cate3Name")));
    return mode;
}

TreasuryModeList cate2ModesFromJson(const QJsonArray &cate2List)
{
    TreasuryModeList modes;
    for (const QJsonValue &entry : cate2List)
        if (entry.isObject())
            modes.append(TreasuryMode::fromCate2(entry.toObject()));
    return modes;
}

TreasuryModeList cate3ModesFromJson(const QJsonArray &cate3List)
{
    TreasuryModeList modes;
    for (const QJsonValue &entry : cate3List)
        if (entry.isObject())
            modes.append(TreasuryMode::fromCate3(entry.toObject()));
    return modes;
}
