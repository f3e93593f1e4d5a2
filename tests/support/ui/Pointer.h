// A mouse in the teacher's hand. Each event goes in where the window system
// hands it over and reaches what lies under the pointer: a press goes to
// the control there, which keeps the moves and the release that follow; a
// wheel turn goes to the widget there and on to its parents while none
// takes it. The event loop runs after every event, as it does between a
// person's movements, so what a press sets off has happened before the
// release comes.
//
// After each tap and drag the helpers check the rule of the keys: the text
// input that has the focus, if any, lies on what the teacher sees: shown,
// under no open alert or sheet, and (within the window's content area) on
// the screen presented last, else the window's root. A test that breaks it
// fails there.
#pragma once
#include <QList>
#include <QPoint>

#include <functional>

class ActionSheet;
class QWidget;

namespace screen_test {

// Points are in `widget`'s coordinates; the events go in through its window.

// A turn of the wheel by `angle` in eighths of a degree: (0, -120) is one
// notch towards the teacher, (0, 120) one away from her.
void wheelAt(QWidget *widget, QPoint at, QPoint angle);
// A press and then a release at the same place.
void tapAt(QWidget *widget, QPoint at);
// The same, never a long press however long a busy machine takes over what
// the press sets off: the app's timed waits that the press starts (a long
// press's) are held until the release has come.
void tapBeforeLongPress(QWidget *widget, QPoint at);
// A press at `from`, moves in a few steps to `to`, a release there.
void dragAcross(QWidget *widget, QPoint from, QPoint to);
// Her quick taps at points of `window` (its coordinates), handed over as
// the window system hands them: each press held 40 ms, the next one `gap` ms
// after the release before it, each event stamped with its time. The event
// loop runs through every pause as it does between her movements; what the
// app makes of the taps goes by their stamps, not by when it gets round to
// them. Later taps come as taps of their own.
void quickTaps(QWidget *window, const QList<QPoint> &points, int gap);
// One tap at `at` in `window`, stamped on the same clock as the quick taps
// (QTest's): pressed at `pressAt`, released `held` ms later, the event loop
// running in between. Returns the release's stamp, from which a test times
// the next tap; a tap of QTest's own after it comes as a tap of its own.
int stampedTap(QWidget *window, QPoint at, int pressAt, int held = 40);

// Whether a tap at `at` of `window` would reach `control` (or a part of
// it): what lies on top there.
bool landsOn(QWidget *window, QPoint at, const QWidget *control);

// Where button `index` of `sheet` stands once the sheet has risen, in
// `window`'s coordinates: where a habitual tap is aimed while it rises.
QPoint sheetButtonAtRest(const ActionSheet *sheet, int index, QWidget *window);
// A press at `at` in `window`, stamped `pressAt` on the same clock, held
// until `until` holds (what she holds it for has come: a long press's
// sheet, say), then released. Returns the release's stamp: the press's and
// the time she held it.
int holdUntil(QWidget *window, QPoint at, int pressAt, const std::function<bool()> &until);

// The check the gestures make (a test failure when it does not hold).
void checkFocusOnTop();

} // namespace screen_test
