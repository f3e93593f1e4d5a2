/*
 * Static helpers that move an account page up by how much the keyboard covers, and back down
 * again.
 */
#include "session/ui/KeyboardLift.h"

#include "platform/ui/BaseViewController.h"

void KeyboardLift::keyboardWillShow(BaseViewController *page, const QRect &fieldFrame, const QRect &keyboardFrame)
{
    if (!page->isOnScreen())
        return;
    const int K = keyboardFrame.height();
    const int B = fieldFrame.y() + fieldFrame.height();
    // For a page 800 high, a field bottom at 600 and a keyboard 300 high: d = 200 − 300 = −100, so
    // the page rises 100.
    const int d = (page->height() - B) - K;
    if (d < 1)
        page->move(page->x(), d);
}

void KeyboardLift::keyboardWillHide(BaseViewController *page)
{
    if (page->y() != 0)
        page->move(page->x(), 0);
}
