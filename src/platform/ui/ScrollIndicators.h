#pragma once

#include <Qt>

class QAbstractScrollArea;
class QScrollBar;

// Scroll bars as a phone shows them: a thin indicator without arrow buttons
// or track, drawn only while the content scrolls and for a moment after.
// Installed once for the whole app; a view that shows no bar (its policy
// is "always off") keeps showing none.
namespace ScrollIndicators {

constexpr int thickness = 4;
constexpr int lingerMs = 800;

// Every scroll bar from now on (and those already polished) looks so.
void install();
// One scroll bar (install() calls it for every bar).
void apply(QScrollBar *bar);
// Whether the indicator shows now.
bool isShowing(const QScrollBar *bar);

// The area's indicator in `orientation` laid over its content, as the
// phone's: the area's own bar no longer takes room from the viewport (its
// policy becomes "always off"; it still holds the scroll position), and an
// indicator that follows it lies along the viewport's bottom (horizontal)
// or right (vertical) edge. It shows only while the content scrolls and
// lets every touch through to the content. Returns the indicator.
QScrollBar *overlay(QAbstractScrollArea *area, Qt::Orientation orientation);

} // namespace ScrollIndicators
