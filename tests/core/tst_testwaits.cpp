// What a red test program does with its waits and its time-out
// (support/Waits.h, support/TestDeadline.h): once a check has given up, the
// later checks wait only what they name, so every failing function is named;
// a program stuck in a call is ended before its time-out, naming the
// function, with every thread's backtrace, later by what its checks waited
// in vain; the backtrace is taken while the program is whole, also when its
// main thread is busy and would end it by itself. Shown on a small program
// whose checks fail (WaitProbe.cpp).
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct ProbeRun
{
    QString out;
    qint64 pid = 0;
    bool ended = false;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
};

// Runs the probe (`args`: the function to run, else all) with a time-out of
// `timeout` s and QtTest's own watchdog at `functionTimeout` ms (empty: its
// own), waiting long past the program's own end, which is what is checked:
// a program that waits a minute per failure, or for ever, has not ended.
ProbeRun runProbe(const QString &timeout, const QString &functionTimeout, const QStringList &args = {})
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TC_TEST_TIMEOUT"_s, timeout);
    if (functionTimeout.isEmpty())
        env.remove(u"QTEST_FUNCTION_TIMEOUT"_s);
    else
        env.insert(u"QTEST_FUNCTION_TIMEOUT"_s, functionTimeout);
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral(TC_WAIT_PROBE_BIN), args);
    ProbeRun run;
    if (probe.waitForStarted())
        run.pid = probe.processId();
    run.ended = probe.waitForFinished(150000);
    if (!run.ended) {
        probe.kill();
        probe.waitForFinished(-1);
    }
    run.out = QString::fromLocal8Bit(probe.readAll());
    run.exitStatus = probe.exitStatus();
    return run;
}

} // namespace

class TestWaits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aRedProgramNamesEachFailureAndEndsBeforeItsTimeOut();
    void aBusyProgramIsEndedWithItsBacktrace_data();
    void aBusyProgramIsEndedWithItsBacktrace();
};

void TestWaits::aRedProgramNamesEachFailureAndEndsBeforeItsTimeOut()
{
    // 40 s for its work and at most 10 s more for failed waits, of 80 s.
    const ProbeRun run = runProbe(u"80"_s, QString());
    const QString &out = run.out;
    QVERIFY2(run.ended, qPrintable(out));
    QCOMPARE(run.exitStatus, QProcess::CrashExit);

    QVERIFY2(out.contains(u"FAIL!  : WaitProbe::failsAtOnce() the first failure"_s), qPrintable(out));
    QVERIFY2(out.contains(u"FAIL!  : WaitProbe::failsAfterItsNamedWait() 'never' returned FALSE"_s), qPrintable(out));
    QVERIFY2(out.contains(u"PASS   : WaitProbe::passes()"_s), qPrintable(out));
    QCOMPARE(out.count(u"a check gave up"_s), 1);

    // Ended in the call, after its 40 s and the 5 s its second check waited.
    const QRegularExpressionMatch fatal =
        QRegularExpression(u"QFATAL : WaitProbe::staysInACall\\(\\) ended after (\\d+) s"_s).match(out);
    QVERIFY2(fatal.hasMatch(), qPrintable(out));
    QVERIFY2(fatal.captured(1).toInt() >= 45, qPrintable(fatal.captured(0)));
    QVERIFY2(out.contains(u"FAIL!  : WaitProbe::staysInACall() Received a fatal error."_s), qPrintable(out));
    if (!QStandardPaths::findExecutable(u"gdb"_s).isEmpty()) {
        const qsizetype trace = out.indexOf(u"=== Stack trace ==="_s);
        QVERIFY2(trace >= 0, qPrintable(out));
        // The call it is stuck in.
        QVERIFY2(out.indexOf(u"QThread::sleep"_s, trace) > trace, qPrintable(out));
    }
}

// A program whose main thread works on when the deadline strikes, and then
// comes to its end by itself: until the fatal error is out, or just past the
// deadline. It is ended by the deadline, with every thread's backtrace,
// taken while the main thread still worked where it could.
void TestWaits::aBusyProgramIsEndedWithItsBacktrace_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("frame"); // in the backtrace of the main thread; empty: any
    QTest::newRow("works on until its fatal error") << u"worksOnUntilItsFatalError"_s << u"workUntilTheFatalError"_s;
    QTest::newRow("works until just past its deadline") << u"worksUntilJustPastItsDeadline"_s << QString();
}

void TestWaits::aBusyProgramIsEndedWithItsBacktrace()
{
    QFETCH(QString, function);
    QFETCH(QString, frame);
    if (QStandardPaths::findExecutable(u"gdb"_s).isEmpty())
        QSKIP("gdb is not installed (scripts/install-deps.sh installs it)");
    // 5 s for its work; QtTest's own watchdog out of the way.
    const ProbeRun run = runProbe(u"10"_s, u"3600000"_s, {function});
    const QString &out = run.out;
    QVERIFY2(run.ended, qPrintable(out));
    QCOMPARE(run.exitStatus, QProcess::CrashExit);
    QVERIFY2(QRegularExpression(u"ended after \\d+ s: half of its time-out of 10 s"_s).match(out).hasMatch(),
             qPrintable(out));
    // gdb's backtrace of each thread, the main thread's among them.
    const QRegularExpressionMatch main =
        QRegularExpression(u"^Thread \\d+ \\(Thread 0x[0-9a-f]+ \\(LWP %1\\)"_s.arg(run.pid),
                           QRegularExpression::MultilineOption)
            .match(out);
    QVERIFY2(main.hasMatch(), qPrintable(out));
    if (!frame.isEmpty()) {
        // Its first frames, up to the next thread's or the end.
        const qsizetype next = out.indexOf(u"\n\n"_s, main.capturedEnd());
        const QString frames = out.mid(main.capturedEnd(), next < 0 ? -1 : next - main.capturedEnd());
        QVERIFY2(frames.contains(frame), qPrintable(out));
    }
}

QTEST_GUILESS_MAIN(TestWaits)
#include "tst_testwaits.moc"
