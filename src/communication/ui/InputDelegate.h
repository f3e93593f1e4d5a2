#pragma once
#include <QString>

// The host of a comment bar.
class InputDelegate
{
public:
    virtual ~InputDelegate() = default;
    // The text the teacher sent, as typed, and the bar's tag; the bar closes
    // right after.
    virtual void YMReplyInputWithReply(const QString &reply, int appendTag) = 0;
    // The bar has closed (after a send or a tap on the veil): the host
    // removes it (later: the bar is still reporting) and forgets it.
    virtual void destorySelf() = 0;
};
