/*
 * Builds the requests of the teacher's assignment list and turns its answer into records and the
 * values one row shows. queryWindow gives the two time texts that listUrl sends, and records()
 * reads the answer into AsmMode records through AsmMode::fromListEntry. rowLook then derives one
 * row from a record and the caller's current time in seconds. Times stored in a record are read
 * back through seconds(), so text it cannot use becomes 0.
 */
#include "assignments/AsmList.h"

#include "core/ApiUrl.h"
#include "core/CommonTools.h"
#include "core/JsonValue.h"
#include "core/Reply.h"

#include <QJsonArray>

namespace AsmList {

namespace {

// Appending "000" turns seconds into milliseconds as text, with no multiplication; for example
// 1700000000 becomes "1700000000000".
QString milliseconds(qint64 secs)
{
    return QString::number(secs) + QStringLiteral("000");
}

// Wraps the text as a JSON string so the shared jsonInt reading applies to it.
qint64 number(const QString &text)
{
    return jsonInt(QJsonValue(text));
}

// A time of the list in whole seconds since 1970; one whose milliseconds do
// not fit 64 bits counts as 0, as unreadable text does.
qint64 seconds(const QString &text)
{
    const qint64 secs = number(text);
    return JsonValue::millisecondsOfWholeSeconds(secs) ? secs : 0;
}

} // namespace

QPair<QString, QString> queryWindow(const QDateTime &now, const QTimeZone &zone)
{
    // The fixed start is built in `zone`, so its epoch second depends on the zone: midnight in a
    // zone eight hours ahead of UTC is eight hours earlier than UTC midnight.
    const QDateTime start(QDate(2011, 1, 1), QTime(0, 0), zone);
    // Seconds since 1970, truncated toward zero.
    return {milliseconds(start.toSecsSinceEpoch()), milliseconds(now.toMSecsSinceEpoch() / 1000)};
}

QUrl listUrl(const QString &classId, const QString &startTime, const QString &endTime)
{
    // The three values are passed as given; the time pair is expected to come from queryWindow,
    // start first.
    return ApiUrl::action(QStringLiteral("TeacherAssignment"), QStringLiteral("iosgetTeaAsmList"))
        .raw(QStringLiteral("classId"), classId)
        .raw(QStringLiteral("startTime"), startTime)
        .raw(QStringLiteral("endTime"), endTime)
        .url();
}

QUrl packageUrl(const AsmMode &record)
{
    return ApiUrl::action(QStringLiteral("TeacherAssignment"), QStringLiteral("downloadQuestionZip"))
        .raw(QStringLiteral("assignmentId"), record.assignmentId)
        .raw(QStringLiteral("classId"), record.classId)
        .url();
}

AsmModeList records(const std::optional<QJsonValue> &reply)
{
    AsmModeList list;
    // QJsonValue::toArray() gives an empty array for a value that is no array, so a missing
    // "assignList" leaves the loop with nothing to add.
    const QJsonValue entries = Reply::object(reply).value(QStringLiteral("assignList"));
    for (const QJsonValue &entry : entries.toArray()) {
        // Entries that are no object are dropped, so the list can be shorter than "assignList".
        if (entry.isObject())
            list.append(AsmMode::fromListEntry(entry.toObject()));
    }
    return list;
}

QString typeImage(const QString &assignmentType)
{
    // Text that reads as no listed number takes the default branch and gets no icon.
    switch (CommonTools::intValue(assignmentType)) {
    case 4:
        return QStringLiteral("Pic_boardCast.png");
    case 5:
        return QStringLiteral("Pic_doself.png");
    case 6:
        return QStringLiteral("Pic_parentHelp.png");
    default:
        return {};
    }
}

RowLook rowLook(const AsmMode &record, qint64 nowSecs)
{
    RowLook look;
    look.typeImage = typeImage(record.assignmentType);
    look.name = record.assignmentName;
    look.size = record.assignmentZipSize;
    // createTime becomes a UTC moment, and CommonTools formats it as a Beijing-time "MM-dd"; the
    // year is dropped.
    look.date = CommonTools::getTimeStringFrom(QDateTime::fromSecsSinceEpoch(seconds(record.createTime), Qt::UTC),
                                               QStringLiteral("MM-dd"), QStringLiteral("beijing"));
    // Type 4 shows a single count, taken from correctedCount read as a number (so unreadable text
    // prints 0), and correctedText stays empty. Other types print both counts' text exactly as
    // received.
    if (CommonTools::intValue(record.assignmentType) == 4) {
        look.committedText = QStringLiteral("阅读(%1)").arg(number(record.correctedCount));
    } else {
        look.committedText = QStringLiteral("提交(%1)").arg(record.submittedCount.text());
        look.correctedText = QStringLiteral("批改(%1)").arg(record.correctedCount.text());
    }
    // The comparison is strict, so a start equal to now is already published. An unreadable start
    // reads as 0 and is never pre-published for any nowSecs of 0 or more.
    look.prePublished = nowSecs < seconds(record.startTime);
    return look;
}

} // namespace AsmList
