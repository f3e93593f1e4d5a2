#pragma once
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// Where the keys go as screens, alerts and sheets come and go, in every app
// window: an input that is not on what the teacher sees never holds the
// focus.
//
// Going from one screen to another (a navigation stack's push and pop, a
// change of tab) ends the typing of the screen left: the keyboard goes
// down, the text stays, and the focus goes nowhere. Left to itself, Qt
// leaves the focus on an input that hides with its screen, where the keys
// still go, or hands it on to the next widget of the window, often a text
// input of the screen that comes.
//
// A cover (a presented screen, an alert, an action sheet) takes the keys
// while it is up, so that the keyboard never lies under it: they reach the
// cover or nothing. When it goes, the widget that had the focus as it came
// has it back if it is still shown (the input she typed in edits again,
// told as a pop-up's return, so that it keeps its text), unless a tap has
// ended that typing meanwhile (forget); otherwise the cover's fallback, or
// nothing. Focus that lands under a cover while it is up (moved there by a
// screen, or handed on by Qt) goes back to the cover.
class InputFocus : public QObject
{
    Q_OBJECT
public:
    // Before `container` hides what it shows in favour of `to`.
    static void leave(QWidget *container, QWidget *to);
    // `cover` has just shown over its window, where `before` had the focus
    // until then (null: nothing).
    static void cover(QWidget *cover, QWidget *before);
    // Before `cover` hides for good.
    static void uncover(QWidget *cover, QWidget *fallback = nullptr);
    // `input` has stopped editing: no cover gives it the focus back.
    static void forget(const QWidget *input);

private:
    struct Cover
    {
        QPointer<QWidget> widget;
        QPointer<QWidget> under; // what gets the keys back when it goes
    };

    InputFocus();
    static InputFocus &instance();
    // The open cover drawn on top in `window`, or null.
    Cover *top(const QWidget *window);
    void focusMoved(QWidget *old, QWidget *now);

    QList<Cover> m_covers;
};
