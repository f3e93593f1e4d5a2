#pragma once

class QWidget;

// How the marking pop-ups close: over 0.2 s (scaled by Dispatch's delay
// scale) the pop-up shrinks about its centre to a tenth of its size, then it
// is removed and deleted. A pop-up already closing is left alone and takes
// no more taps.
namespace PopupClosing {

void removeWithShrink(QWidget *popup);
bool isClosing(const QWidget *popup);

} // namespace PopupClosing
