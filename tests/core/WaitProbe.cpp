// A test program that fails, which tst_testwaits runs with TC_TEST_TIMEOUT
// set: the first function fails without waiting, the next gives up after
// the wait it names, one passes, and the last stays in a call for an hour.
// Two more, run only when named, are busy (not blocked in a call) when the
// deadline strikes.
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

std::atomic<bool> fatalErrorOut{false};
QtMessageHandler testHandler = nullptr;

void noteFatalError(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    testHandler(type, context, message);
    if (type == QtFatalMsg)
        fatalErrorOut = true;
}

} // namespace

// Works until the fatal error that ends the program is out.
[[gnu::noinline]] void workUntilTheFatalError()
{
    while (!fatalErrorOut.load()) {
    }
}

class WaitProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failsAtOnce()
    {
        bool never = false;
        [] { QFAIL("the first failure"); }();
        // The function has failed already: the check gives up without a wait.
        QTRY_VERIFY(never);
    }

    void failsAfterItsNamedWait()
    {
        bool never = false;
        QTRY_VERIFY(never);
    }

    void passes() { QVERIFY(true); }

    void staysInACall() { QThread::sleep(3600); }

    // Then returns at once: the program would come to its end by itself
    // before a debugger could attach.
    void worksOnUntilItsFatalError()
    {
        testHandler = qInstallMessageHandler(noteFatalError);
        workUntilTheFatalError();
    }

    // Returns once its deadline has passed: the program comes to its end at
    // once.
    void worksUntilJustPastItsDeadline()
    {
        while (!tc_test::TestDeadline::passed()) {
        }
    }
};

QTEST_GUILESS_MAIN(WaitProbe)
#include "WaitProbe.moc"
