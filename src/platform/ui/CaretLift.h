#pragma once
#include <QRect>

class QWidget;

// How far a view that holds a text input rises while the keyboard is up, so
// that the line she types stays in sight: just far enough for the caret to
// clear the keyboard (its bar included). A view that has risen stays up
// while the caret shows, and never rises so far that the caret goes above
// the top of the space the view is shown in.
//
// The figures are in one system of coordinates, with the view in its place
// (not lifted): the caret, the keyboard's top and that top limit.
namespace CaretLift {

// The caret of a text view (QTextEdit, QPlainTextEdit) in the coordinates
// of `to`, which holds it, where the view shows it (a caret the view is
// about to scroll to is taken at the viewport's edge); null for any other
// widget.
QRect caretIn(const QWidget *input, const QWidget *to);

// How far the caret reaches below the keyboard's top; zero or less when it
// is clear of it.
int below(const QRect &caret, int keyboardTop);

// The lift to take: enough for the caret to clear the keyboard, and no less
// than `kept` (what the view has risen already) or `least` (the view's own
// lift for the keyboard), unless that would take the caret above `top`.
// Never below zero.
int lift(const QRect &caret, int keyboardTop, int kept, int least = 0, int top = 0);

} // namespace CaretLift
