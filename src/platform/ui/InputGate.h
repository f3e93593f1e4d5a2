#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class QAbstractAnimation;
class QObject;
class QWidget;

// One rule for the taps of the app: a tap reaches only what she has seen.
//
// Whatever comes into a window (a screen pushed or popped to, a screen
// presented or taken away, a pop-up or chooser, an alert, a sheet, a picture
// viewer) takes no press until it has finished coming in and the
// double-click interval has passed since it came in on screen, whoever
// brought it: her tap, an answer of the server, a timer or the chat
// service. Such a press, and the rest of its tap (its double click, moves
// and release), go nowhere: neither to what came in nor to what lies
// beneath, the navigation bar included. A press made before it came is kept
// off the same way. A kept-off tap holds nothing more itself, so a triple
// tap within the interval counts as one, and a teacher who taps again at a
// steady pace gets through once the interval is over. While something is
// still coming in, the wheel turns nothing either. The keys are never held.
//
// Rows that move inside a list on screen (a reload, a re-sort, rows put in
// above or taken out) come in the same way for presses on that list: the
// item under her finger is another than the one she saw there. So that this
// never locks her out of a list that keeps changing, a list lays out rows
// that move by themselves only once her finger is off it (whenStill).
//
// Time is the window system's clock of the events themselves: a busy app
// that handles her taps late judges them as she made them. The moment
// something came in is read on that clock (the app follows it from the
// events it has handled), and is never earlier than the release that
// brought it: the last one before it came, or, when it came during a press
// (a long press), the release of that press.
//
// The same filter keeps the screens' touch lock (BaseViewController::
// setUserInteractionEnabled): mouse and key input to a locked screen, and to
// everything inside it, is dropped while the lock is on.
class InputGate
{
public:
    // Starts following the application's taps (once; later calls do
    // nothing). Every window and screen calls it when it is made, so that the
    // tap that brings the first thing in is known.
    static void watchTaps();

    // Something has come into the window that holds `view`, whole at once, or
    // has gone from it and shown what lay beneath.
    static void cameIn(const QWidget *view);
    // The same for something that comes in over `animation`, called once it
    // has started: no press is taken in the window until the animation has
    // stopped (or is gone).
    static void comesIn(const QWidget *view, QAbstractAnimation *animation);
    // Whether something is still coming into the window of `view`.
    static bool isComingIn(const QWidget *view);

    // Pop-ups and overlays that are shown and hidden as widgets: each time
    // `popup` is shown, and each time it is hidden (unless it went away
    // already, see goesAway), it counts as come in.
    static void followShowing(QWidget *popup);

    // `view` has started going away (sliding, fading or shrinking out): it
    // takes no more taps, which reach what it uncovers, and what it uncovers
    // counts as come in, so the rest of the tap that sent it away and its
    // double click go nowhere. It is counted once, from now (or, gone on
    // her tap, from its release, however long the app takes over the tap):
    // hiding it at the end of its way out counts no more.
    static void goesAway(QWidget *view);

    // Another item now lies where one was in `list` (it has laid its rows
    // out again): a press on the list waits as for something that came in.
    // The rest of the window takes its taps as before. Nothing is held for
    // a list that is not on screen.
    static void rowsMoved(const QWidget *list);
    // Runs `change` (which changes the rows of `list` and lays them out) now,
    // unless her finger is on the list or was lifted from it less than the
    // double-click interval ago: then once it has been off it that long.
    // Changes wait in the order they came; one made while a tap of hers is
    // being handled is hers, and runs at once, after those waiting. A list
    // that is not on screen (or gone) takes them at once. With `context`
    // gone, its waiting changes are dropped.
    static void whenStill(const QWidget *list, const QObject *context, std::function<void()> change);
    // Whether rows of `list` keep still now (her finger is on it, or was
    // lifted from it less than the interval ago).
    static bool isHeldStill(const QWidget *list);
    // Whether changes of `list` wait for that.
    static bool hasWaitingChanges(const QWidget *list);

    // The touch lock of `screen` (its content, not the bar).
    static void setLocked(const QWidget *screen, bool locked);

    // What a hold is: from when (on the events' clock) presses wait, until
    // when (the first stamp on which one is taken again), and what came in.
    struct Hold
    {
        quint64 from = 0;
        quint64 until = 0;
        QString what;
    };
    // `held` (one at a time; none by default) is told each hold as it
    // starts; `keptOff` each press kept
    // off, with the hold that kept it off (its `until` 0 while it is still
    // coming in). A synthetic clock of events (a test's) follows them, so
    // that its next tap comes after the wait, as from someone who has seen
    // what came.
    static void setHoldObserver(std::function<void(const Hold &)> held,
                                std::function<void(quint64 press, const Hold &)> keptOff = {});
};
