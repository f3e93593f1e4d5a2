#pragma once
#include <QString>

// The owner of a rich-text view: told about taps and long presses.
class WFCoretextDelegate
{
public:
    virtual ~WFCoretextDelegate() = default;
    // A tap or a long press on a clickable range (with the range's text), or
    // a tap outside every range while whole-view touches are on (with "").
    virtual void clickWFCoretext(const QString &text, int replyIndex) = 0;
    // A long press outside every range while whole-view touches are on: with
    // the whole text as received and −1 on a view whose reply index is −1,
    // else with "" and the view's reply index.
    virtual void longClickWFCoretext(const QString &text, int replyIndex) = 0;
};
