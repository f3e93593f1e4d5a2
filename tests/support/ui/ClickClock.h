// Comes before every screen test's own code (the screen tests' precompiled
// header, see tests/CMakeLists.txt), so that it holds for every tap.
//
// QTest's own clicks (QTest::mouseClick, tapAt, dragAcross…) stand for taps
// of a teacher who has looked at the screen: a tap made once what came in
// (by her tap, an answer, a timer) has been on screen long enough to be
// seen. Their clock, QTest's, moves only with its own events, so the app
// could judge such a tap as made the moment something came; here that clock
// is moved past every wait the app announces (InputGate::setHoldObserver),
// but no further than a person waits to see what came: a wait announced
// beyond that, or a tap of theirs kept off after the wait announced, fails
// the test that meets it and names what came in.
// The taps that test the wait itself bear their own stamps (stampedTap,
// quickTaps, holdUntil in Pointer.h).
#pragma once
#include "platform/ui/InputGate.h"

namespace screen_test {

class ClicksAfterHolds
{
public:
    ClicksAfterHolds();
};

inline const ClicksAfterHolds clicksAfterHolds;

// The last wait the app announced: from when, on QTest's clock (a tap
// stamped a moment later is a tap made that long after it came), until
// when, and what came in.
InputGate::Hold lastHold();

} // namespace screen_test
