/*
 * Maps the three status texts to codes "1" to "3" and to badge pictures. It also formats days for
 * requests and display, and reads a day's reply into records and a counts line. joinedIds turns
 * the chooser's chosen list into the userIds value.
 */
#include "administration/Attendance.h"

#include "core/ApiUrl.h"
#include "core/JsonValue.h"

#include <QJsonArray>

namespace Attendance {

const QStringList &statusTexts()
{
    static const QStringList texts{QStringLiteral("到园"), QStringLiteral("未到"), QStringLiteral("请假")};
    return texts;
}

QString codeForText(const QString &text)
{
    const qsizetype index = statusTexts().indexOf(text);
    // The code is the text's position plus one, so "请假" at index 2 gives "3". An unknown text
    // gives -1 and so the empty string.
    return index < 0 ? QString() : QString::number(index + 1);
}

QString badgeImage(qint64 status)
{
    switch (status) {
    case 1:
        return QStringLiteral("Pic_daoyuan.png");
    case 2:
        return QStringLiteral("Pic_weidao.png");
    case 3:
        return QStringLiteral("Pic_qingjia.png");
    default:
        return {};
    }
}

QString dayParam(const QDate &day)
{
    return day.toString(QStringLiteral("yyyyMMdd"));
}

QString dayDisplay(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

bool isAfterToday(const QDateTime &chosen, const QDateTime &now)
{
    // Written as not-less-than, so a chosen time equal to now also counts.
    return !(chosen < now);
}

ATStatusModeList records(const QJsonObject &reply)
{
    ATStatusModeList list;
    const QJsonArray entries = reply.value(QStringLiteral("attendClsRecordList")).toArray();
    for (const QJsonValue &entry : entries)
        list.append(ATStatusMode::fromEntry(entry.toObject()));
    return list;
}

QString countsText(const QJsonObject &reply)
{
    const auto count = [&reply](const char *key) {
        const QJsonValue value = reply.value(QLatin1String(key));
        // Only a missing or null count shows "-"; a count of zero in the reply still shows.
        return value.isUndefined() || value.isNull() ? QStringLiteral("-") : jsonText(value);
    };
    return QStringLiteral("已到/总数:%1/%2    请假:%3").arg(count("attendedCount"), count("sum"), count("askOffCount"));
}

QString joinedIds(const ATStatusModeList &chosen)
{
    QStringList ids;
    for (const auto &record : chosen)
        ids << ApiUrl::escape(record->ATUserId);
    return ids.join(QLatin1Char(','));
}

} // namespace Attendance
