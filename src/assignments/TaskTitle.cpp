/*
 * Builds the text of a task title row's publishing and class lines. moment() turns second strings
 * into UTC instants, which are formatted in one zone with a pattern chosen by comparing years.
 * greyLength() finds where the deadline begins, and publishMarkup() splits the line there into a
 * grey span and the rest, both escaped.
 */
#include "assignments/TaskTitle.h"

#include "core/CommonTools.h"
#include "core/JsonValue.h"

namespace TaskTitle {

namespace {

const QString kZone = QStringLiteral("beijing");

// Text that is no number, and a time past what 64 bits of milliseconds
// hold ("1e300", "inf", "nan"), count as 0.
QDateTime moment(const QString &seconds)
{
    bool ok = false;
    const double value = seconds.trimmed().toDouble(&ok);
    // Text that fails to parse skips the conversion, and an empty optional from either path falls
    // back to epoch 0.
    const std::optional<qint64> ms = ok ? JsonValue::millisecondsOfSeconds(value) : std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(ms.value_or(0), Qt::UTC);
}

} // namespace

QString publishLine(const AsmMode &assignment, const QDateTime &now)
{
    const QDateTime start = moment(assignment.startTime);
    const int startYear = CommonTools::getTimeStringFrom(start, QStringLiteral("yyyy"), kZone).toInt();
    const int nowYear = CommonTools::getTimeStringFrom(now, QStringLiteral("yyyy"), kZone).toInt();
    // The start year alone picks one pattern for both times: a start in 2026 seen in 2025 gives
    // "yyyy-MM-dd", while a start in 2025 or earlier gives "MM-dd HH:mm".
    const QString pattern = startYear > nowYear ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("MM-dd HH:mm");
    return QStringLiteral("发布:%1 截止:%2")
        .arg(CommonTools::getTimeStringFrom(start, pattern, kZone),
             CommonTools::getTimeStringFrom(moment(assignment.finishTime), pattern, kZone));
}

qsizetype greyLength(const QString &publishLine)
{
    const qsizetype at = publishLine.indexOf(QStringLiteral("截止"));
    // For "发布:03-01 08:00 截止:…", 截止 sits at 15, so 14 characters are grey and the blank before it
    // is not; a missing 截止 (-1) or one at 0 gives 0.
    return at > 0 ? at - 1 : 0;
}

QString publishMarkup(const QString &publishLine)
{
    const qsizetype grey = greyLength(publishLine);
    return QStringLiteral("<span style=\"color:#aaaaaa\">%1</span>%2")
        .arg(publishLine.left(grey).toHtmlEscaped(), publishLine.mid(grey).toHtmlEscaped());
}

QString classLine(const QString &className, qint64 done, qint64 handedIn, const AsmMode &assignment)
{
    // Only type 4 swaps 完成 for 阅读; the counts are shown unchanged either way.
    const bool broadcast = CommonTools::intValue(assignment.assignmentType) == 4;
    return (broadcast ? QStringLiteral("班级:%1   阅读:%2/%3") : QStringLiteral("班级:%1   完成:%2/%3"))
        .arg(className, QString::number(done), QString::number(handedIn));
}

} // namespace TaskTitle
