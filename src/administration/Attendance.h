#pragma once
#include "administration/ATStatusMode.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

// Attendance codes and the reading of the day's records.
//   "1" present "到园", "2" absent "未到", "3" on leave "请假".
namespace Attendance {

// The three choices in the order the pop-ups offer them.
const QStringList &statusTexts();
// "到园" → "1", "未到" → "2", "请假" → "3"; any other text → "".
QString codeForText(const QString &text);
// The tile's badge picture for a status read as an integer; "" for no badge.
QString badgeImage(qint64 status);

// The day as the requests send it and as the date bar shows it.
QString dayParam(const QDate &day);   // "yyyyMMdd"
QString dayDisplay(const QDate &day); // "yyyy-MM-dd"
// A day the calendar reports (its start) that is not earlier than `now`,
// that is any day after today.
bool isAfterToday(const QDateTime &chosen, const QDateTime &now);

// The records of "attendClsRecordList", in reply order (empty when the
// reply holds none).
ATStatusModeList records(const QJsonObject &reply);
// "已到/总数:<attendedCount>/<sum>    请假:<askOffCount>", each count as the
// reply gives it (text or number), "-" for a count the reply lacks.
QString countsText(const QJsonObject &reply);

// The chosen children's ids for "userIds": each id escaped as a query
// value, joined by "," in the given order.
QString joinedIds(const ATStatusModeList &chosen);

} // namespace Attendance
