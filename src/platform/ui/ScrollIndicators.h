#pragma once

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

} // namespace ScrollIndicators
