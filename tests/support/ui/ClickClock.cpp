#include "ClickClock.h"

#include "platform/ui/InputGate.h"

#include <QtTest/qtestmouse.h>

namespace screen_test {

ClicksAfterHolds::ClicksAfterHolds()
{
    InputGate::setHoldObserver([](quint64 until) {
        // QTest stamps its next event a step after its clock.
        if (until > quint64(QTest::lastMouseTimestamp))
            QTest::lastMouseTimestamp = int(until);
    });
}

} // namespace screen_test
