// Comes before every test's own code (the tests' precompiled header, see
// tests/CMakeLists.txt), so it holds for every check.
//
// A check that waits for a state (the QTRY_* checks) waits for it at least
// kWaitMs, whatever shorter limit it names. On a machine busy with other
// work what takes a fraction of a second when it is quiet can take many
// seconds, and a test that gives up then fails a sound change at random. A
// state that never comes still fails the check, after kWaitMs.
//
// Once a check of the test program has given up, the program has failed,
// and what is left to learn is which of its other functions fail as well.
// From then on a check waits only as long as it names (QtTest's own five
// seconds unless it names more): a change that breaks many functions fails
// each of them in seconds rather than a minute. A check that is only slow
// may then be named among them; the program says when it began to wait
// less.
//
// The program is ended before ctest's time-out, naming the function it was
// in, with every thread's backtrace: after half of that time-out when it is
// stuck, later by the time its checks waited in vain (TestDeadline.h), so
// that a red program gets through all of its functions.
#pragma once
#include "TestDeadline.h"

#include <QtCore/qelapsedtimer.h>
#include <QtCore/qlogging.h>
#include <QtTest/qtestcase.h>

#include <algorithm>
#include <climits>

namespace tc_test {

constexpr int kWaitMs = 60000;
// How long a check waits at least once one has given up: QtTest's own default.
constexpr int kFailedWaitMs = 5000;

// Whether a wait of this program has given up (one flag for the whole
// program: the test's own code and the support library share it).
inline bool &gaveUp()
{
    static bool given = false;
    return given;
}

inline int waitMs(int named)
{
    return std::max(named, gaveUp() ? kFailedWaitMs : kWaitMs);
}

// Called where a wait ran out, after `waitedMs`, without its state.
inline void noteGaveUp(qint64 waitedMs)
{
    TestDeadline::extend(int(std::min<qint64>(waitedMs, INT_MAX)));
    if (gaveUp())
        return;
    gaveUp() = true;
    qWarning("a check gave up after %lld ms: the later checks of this test wait only as long as they name, at least "
             "%d ms",
             static_cast<long long>(waitedMs), kFailedWaitMs);
}

} // namespace tc_test

// QtTest's own, with those floors, and without its second, doubled wait
// after a failure (that only tells how much longer would have been enough).
// Like QtTest's, it ends with a block and takes no semicolon after it.
#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout)                                                                                       \
    const int qt_test_step = 50;                                                                                       \
    const int qt_test_timeoutValue = tc_test::waitMs(timeout);                                                         \
    {                                                                                                                  \
        QElapsedTimer qt_test_waited;                                                                                  \
        qt_test_waited.start();                                                                                        \
        QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step)                                                       \
        if (!(expr))                                                                                                   \
            tc_test::noteGaveUp(qt_test_waited.elapsed());                                                             \
    }
