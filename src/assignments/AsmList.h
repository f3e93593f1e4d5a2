#pragma once
#include "assignments/AsmMode.h"

#include <QDateTime>
#include <QJsonValue>
#include <QPair>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <optional>

// The widget-free half of the assignment list: the query window, the two
// server calls, reading the list answer and what one row shows.
namespace AsmList {

// The two ends of the list's query window as sent: midnight at the start of
// 1 January 2011 in `zone`, and `now`; each as whole seconds since 1970
// followed by "000".
QPair<QString, QString> queryWindow(const QDateTime &now, const QTimeZone &zone = QTimeZone::systemTimeZone());

// TeacherAssignment.action?iosgetTeaAsmList for the class and window.
QUrl listUrl(const QString &classId, const QString &startTime, const QString &endTime);
// TeacherAssignment.action?downloadQuestionZip for the record, with the
// record's own class id.
QUrl packageUrl(const AsmMode &record);

// The records of a list answer, in the server's order: one per object of
// "assignList". No object, or no "assignList", gives none.
AsmModeList records(const std::optional<QJsonValue> &reply);

// What one row of the list shows. Times are whole seconds since 1970 (the
// leading digits); unreadable text, and a time whose milliseconds do not
// fit 64 bits, count as 0.
struct RowLook
{
    QString typeImage;         // "" for a type that has no icon
    QString name;              // assignmentName
    QString date;              // createTime as "MM-dd" in Beijing time
    QString size;              // assignmentZipSize as received
    QString committedText;     // "提交(n)", or "阅读(n)" for a broadcast
    QString correctedText;     // "批改(n)", "" for a broadcast
    bool prePublished = false; // startTime lies after `nowSecs`: counts hidden, "预发布" shown
};
RowLook rowLook(const AsmMode &record, qint64 nowSecs);

// The icon of an assignment type read as an integer: 5 "Pic_doself.png",
// 4 "Pic_boardCast.png", 6 "Pic_parentHelp.png", anything else "".
QString typeImage(const QString &assignmentType);

} // namespace AsmList
