// A test program that fails, which tst_testwaits runs with TC_TEST_TIMEOUT
// set: the first function fails without waiting, the next gives up after
// the wait it names, one passes, and the last stays in a call for an hour.
#include <QTest>
#include <QThread>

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
};

QTEST_GUILESS_MAIN(WaitProbe)
#include "WaitProbe.moc"
