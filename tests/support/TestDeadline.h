// Ends a test program before ctest's time-out would, so that a red run says
// where the program was. TC_TEST_TIMEOUT names that time-out in seconds (the
// test scripts set it beside ctest's --timeout). The program has half of it
// for its own work, and on top of that the time its checks spent waiting
// for states that never came (see Waits.h): one stuck in a call is ended
// after half its time-out, one that fails many checks runs on through all
// its functions, and either ends at the latest a tenth (at least 30 s)
// before ctest's time-out. Then it prints every thread's backtrace (with
// gdb, where it is installed), taken while the program is still whole, and a
// fatal error names the function under way; ctest's own time-out kills a
// program without a word. A program that comes to its end past its deadline
// (slow rather than stuck) waits there for that. Started once in every
// program that includes Waits.h; without TC_TEST_TIMEOUT it does nothing.
//
// It also keeps QtTest's own watchdog (QTEST_FUNCTION_TIMEOUT, five minutes
// by default) from firing first: in Qt 6.4 that one measures from whichever
// earlier function it last saw start, and so may end a sound function of a
// program that has run five minutes as a whole.
#pragma once

namespace tc_test {

class TestDeadline
{
public:
    TestDeadline();

    // Gives the program `ms` more, up to its latest end: the time a check
    // waited for a state that never came.
    static void extend(int ms);

    // Whether the program is past its deadline (then it is being ended).
    static bool passed();

    // For a time-out of `seconds`: the time for the program's own work, and
    // its latest end.
    static int workSeconds(int seconds);
    static int latestSeconds(int seconds);
};

inline const TestDeadline testDeadline;

} // namespace tc_test
