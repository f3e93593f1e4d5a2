#pragma once
#include <QString>
#include <optional>

// One comment on a class-circle post.
class WFReplyBody
{
public:
    QString replyUser; // the commenter's display name
    // The comment's server id; absent on a comment added on the device until
    // the next reload.
    std::optional<QString> messageCommentId;
    QString repliedUser; // the user the comment answers; empty for a comment on the post
    QString replyInfo;   // the comment's text

    // The comment's line as shown: "  name:text" or "  name回复other:text".
    QString line() const;

    bool operator==(const WFReplyBody &) const = default;
};
