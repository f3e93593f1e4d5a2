/*
 * Formats one comment as an indented line, naming the replied user when present.
 */
#include "communication/WFReplyBody.h"

QString WFReplyBody::line() const
{
    if (repliedUser.isEmpty())
        return QStringLiteral("  %1:%2").arg(replyUser, replyInfo);
    return QStringLiteral("  %1回复%2:%3").arg(replyUser, repliedUser, replyInfo);
}
