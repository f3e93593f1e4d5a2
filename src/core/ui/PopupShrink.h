#pragma once

class QWidget;

// How pop-ups close: over 0.2 s (scaled by Dispatch's delay scale) the
// pop-up shrinks about its centre to a tenth of its size, then it is removed
// and deleted. A pop-up already closing is left alone and takes no more taps.
namespace PopupShrink {

// Picture: the pop-up shrinks as a picture of itself, all of it scaled.
// Live: its frame shrinks over its children, which keep their places.
enum class Look { Picture, Live };

void removeWithShrink(QWidget *popup, Look look = Look::Picture);
bool isClosing(const QWidget *popup);

} // namespace PopupShrink
