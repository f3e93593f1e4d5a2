#pragma once
#include <QRect>

class BaseViewController;

// Keeps the field being edited above the on-screen keyboard of an account
// page: a showing keyboard lifts the page (while it is on screen) just enough
// for the field's bottom edge to clear the keyboard's height; a hiding one
// puts the page back at the top.
class KeyboardLift
{
public:
    KeyboardLift() = delete;

    // `fieldFrame` is the edited field's frame as the page recorded it.
    static void keyboardWillShow(BaseViewController *page, const QRect &fieldFrame, const QRect &keyboardFrame);
    static void keyboardWillHide(BaseViewController *page);
};
