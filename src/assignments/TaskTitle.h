#pragma once
#include "assignments/AsmMode.h"

#include <QDateTime>
#include <QString>

// What the task title row shows for an assignment (also the marking
// screen's header): icon, title, publishing line and class line.
namespace TaskTitle {

// "发布:<start> 截止:<finish>", both in Beijing time with one pattern:
// "yyyy-MM-dd" when the publishing year lies after the year of `now`,
// otherwise "MM-dd HH:mm". Times are decimal seconds since 1970 read as
// floating point; an empty or unreadable time, and one whose milliseconds
// do not fit 64 bits, counts as 0.
QString publishLine(const AsmMode &assignment, const QDateTime &now = QDateTime::currentDateTimeUtc());
// How many leading characters of the publishing line are drawn light grey:
// "发布:" and the publishing date, up to the blank before "截止".
qsizetype greyLength(const QString &publishLine);
// The publishing line as a label's rich text: its first greyLength()
// characters light grey (170, 170, 170), the rest in the label's colour;
// both parts escaped.
QString publishMarkup(const QString &publishLine);

// "班级:<name>   完成:<done>/<handed in>", or 阅读 for a broadcast (type 4).
QString classLine(const QString &className, qint64 done, qint64 handedIn, const AsmMode &assignment);

} // namespace TaskTitle
