// Comes before every screen test's own code (the screen tests' precompiled
// header, see tests/CMakeLists.txt), so that it holds for every tap.
//
// QTest's own clicks (QTest::mouseClick, tapAt, dragAcross…) stand for taps
// of a teacher who has looked at the screen: a tap made once what came in
// (by her tap, an answer, a timer) has been on screen long enough to be
// seen. Their clock, QTest's, moves only with its own events, so the app
// could judge such a tap as made the moment something came; here that clock
// is moved past every wait the app announces (InputGate::setHoldObserver).
// The taps that test the wait itself bear their own stamps (stampedTap,
// quickTaps, holdUntil in Pointer.h).
#pragma once

namespace screen_test {

class ClicksAfterHolds
{
public:
    ClicksAfterHolds();
};

inline const ClicksAfterHolds clicksAfterHolds;

} // namespace screen_test
