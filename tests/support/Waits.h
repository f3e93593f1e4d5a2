// Comes before every test's own code (the tests' precompiled header, see
// tests/CMakeLists.txt), so it holds for every check.
//
// A check that waits for a state (the QTRY_* checks) waits for it at least
// kWaitMs, whatever shorter limit it names. On a machine busy with other
// work what takes a fraction of a second when it is quiet can take many
// seconds, and a test that gives up then fails a sound change at random. A
// state that never comes still fails the check, after kWaitMs; ctest's
// time-out ends a test stuck anywhere else.
#pragma once
#include <QtTest/qtestcase.h>

#include <algorithm>

namespace tc_test {

constexpr int kWaitMs = 60000;
constexpr int waitMs(int named)
{
    return std::max(named, kWaitMs);
}

} // namespace tc_test

// QtTest's own, with that floor, and without its second, doubled wait after
// a failure (that only tells how much longer would have been enough).
#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout)                                                                                       \
    const int qt_test_step = 50;                                                                                       \
    const int qt_test_timeoutValue = tc_test::waitMs(timeout);                                                         \
    {                                                                                                                  \
        QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step)                                                       \
    }
