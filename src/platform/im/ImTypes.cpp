/*
 * Gives a message its one-line list summary and its kind a name for the wire, and writes times for
 * the conversation list and for runs of messages. kindName and kindFromName map the three kinds to
 * names and back; an unknown name leaves *kind untouched and returns false. The time texts read ms
 * in the zone of the given now, so the zone is whatever the caller passes, normally ImTime::now().
 */
#include "ImTypes.h"

#include <QDateTime>
#include <QTimeZone>

QString ImMessage::summary() const
{
    switch (kind) {
    case ImMessageKind::Image:
        return QStringLiteral("[图片]");
    case ImMessageKind::Voice:
        return QStringLiteral("[语音]");
    case ImMessageKind::Text:
        break;
    }
    // A text message summarises as its own content, untrimmed.
    return content;
}

QString ImMessage::kindName(ImMessageKind kind)
{
    switch (kind) {
    case ImMessageKind::Image:
        return QStringLiteral("image");
    case ImMessageKind::Voice:
        return QStringLiteral("voice");
    case ImMessageKind::Text:
        break;
    }
    // Text, and any value outside the enum, both come out as "text".
    return QStringLiteral("text");
}

bool ImMessage::kindFromName(const QString &name, ImMessageKind *kind)
{
    // The match is exact and case-sensitive; *kind is written only when a name matches.
    if (name == QLatin1String("text"))
        *kind = ImMessageKind::Text;
    else if (name == QLatin1String("image"))
        *kind = ImMessageKind::Image;
    else if (name == QLatin1String("voice"))
        *kind = ImMessageKind::Voice;
    else
        return false;
    return true;
}

namespace ImTime {

namespace {
// Three minutes: a longer gap between two messages starts a new run.
constexpr qint64 kRunGapMs = 3 * 60 * 1000;
}

QTimeZone zone()
{
    // A fixed offset of eight hours, so there are never daylight-saving changes.
    return QTimeZone(8 * 3600);
}

QDateTime now()
{
    return QDateTime::currentDateTimeUtc().toTimeZone(zone());
}

QString listText(qint64 ms, const QDateTime &now)
{
    // Read in the zone of now, so day boundaries are that zone's midnights.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, now.timeZone());
    const QDate day = at.date(), today = now.date();
    if (day == today)
        return at.toString(QStringLiteral("HH:mm"));
    // Compared as calendar days, so 23:59 on the day before is yesterday even when now is 00:01.
    if (day == today.addDays(-1))
        return QStringLiteral("昨天");
    // A future day also ends up here or below, because only today and yesterday get their own
    // texts.
    if (day.year() == today.year())
        return at.toString(QStringLiteral("M月d日"));
    return at.toString(QStringLiteral("yyyy-MM-dd"));
}

QString messageText(qint64 ms, const QDateTime &now)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, now.timeZone());
    const QDate day = at.date(), today = now.date();
    const QString time = at.toString(QStringLiteral("HH:mm"));
    if (day == today)
        return time;
    if (day == today.addDays(-1))
        return QStringLiteral("昨天 ") + time;
    if (day.year() == today.year())
        return at.toString(QStringLiteral("M月d日 ")) + time;
    return at.toString(QStringLiteral("yyyy年M月d日 ")) + time;
}

// A run starts on a gap of more than three minutes or on a message earlier than the one before it.
// Messages exactly 180000 ms apart stay in one run; 180001 ms starts a new one.
bool startsNewRun(qint64 previousMs, qint64 ms)
{
    // Readable times, as the kit keeps them: their difference fits 64 bits.
    return ms - previousMs > kRunGapMs || ms < previousMs;
}

} // namespace ImTime
