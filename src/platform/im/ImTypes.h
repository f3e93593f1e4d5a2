#pragma once
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

// The records of the instant-messaging kit: users, messages, conversations
// and discussions, as the kit keeps and shows them.

// Conversation types the kit knows.
namespace ImConversationType {
enum : int {
    Private = 1,    // one partner, addressed by the partner's user id
    Discussion = 2, // a group, addressed by the discussion id
};
}

// One user as the instant-messaging kit shows it.
struct ImUserInfo
{
    QString userId;
    QString name;
    QString portraitUri;
};

// What a message holds.
enum class ImMessageKind { Text, Image, Voice };

// Where a message is on its way. Incoming messages are Received.
enum class ImSentStatus { Sending = 0, Sent = 1, Failed = 2, Received = 3 };

// One message. Incoming and outgoing messages share the record.
struct ImMessage
{
    QString targetId;     // the conversation: the partner's user id or the discussion id
    QString senderUserId; // who wrote it, as the service stamped it
    QString content;      // the text; for a picture or voice a short description

    qint64 messageId = 0; // the kit's own id (0 until stored)
    QString messageUId;   // the service's id (empty until the service took the message)
    int conversationType = ImConversationType::Private;
    bool outgoing = false;
    ImMessageKind kind = ImMessageKind::Text;
    int duration = 0;    // voice length in whole seconds
    QString mediaPath;   // the stored picture or voice file, empty when there is none
    QByteArray media;    // picture or voice bytes on their way in or out (not kept)
    qint64 sentTime = 0; // milliseconds since 1970: the service's stamp, the device's until then
    ImSentStatus status = ImSentStatus::Received;
    bool read = false; // an incoming message the teacher has seen

    // The list's one-line summary: the text, "[图片]" or "[语音]".
    QString summary() const;
    static QString kindName(ImMessageKind kind);
    static bool kindFromName(const QString &name, ImMessageKind *kind);
};

// One conversation of the list.
struct ImConversation
{
    int conversationType = ImConversationType::Private;
    QString targetId;
    QString conversationTitle; // the discussion's name; empty for a private conversation
    int unreadMessageCount = 0;
    ImMessage latestMessage;
    qint64 sentTime = 0; // of the latest message
};

// A group conversation the service told the kit about.
struct ImDiscussion
{
    QString discussionId;
    QString discussionName;
};

Q_DECLARE_METATYPE(ImMessage)
Q_DECLARE_METATYPE(ImConversation)

class QDateTime;
class QTimeZone;

// How the kit writes times. The app shows every time in Beijing time
// (UTC+8, no daylight saving), whatever zone the device is set to; the
// texts below are written in the zone of `now`.
namespace ImTime {
// Beijing time: UTC+8 all year.
QTimeZone zone();
// The present moment in Beijing time.
QDateTime now();
// The conversation list: "HH:mm" today, "昨天" yesterday, "M月d日" this
// year, "yyyy-MM-dd" before.
QString listText(qint64 ms, const QDateTime &now);
// Above a run of messages: "HH:mm" today, "昨天 HH:mm", "M月d日 HH:mm" this
// year, "yyyy年M月d日 HH:mm" before.
QString messageText(qint64 ms, const QDateTime &now);
// Times the kit takes from the service lie within 2^62 ms (about 146
// million years) of 1970, so that the time between any two of them fits 64
// bits; a time outside counts as unreadable.
constexpr qint64 kMaxMs = qint64(1) << 62;
constexpr bool isReadable(qint64 ms)
{
    return ms >= -kMaxMs && ms <= kMaxMs;
}
// Whether a message at `ms` starts a new run after one at `previousMs`
// (both readable times).
bool startsNewRun(qint64 previousMs, qint64 ms);
} // namespace ImTime
