// What a red test program does with its waits and its time-out
// (support/Waits.h, support/TestDeadline.h): once a check has given up, the
// later checks wait only what they name, so every failing function is named;
// a program stuck in a call is ended before its time-out, naming the
// function, with every thread's backtrace, later by what its checks waited
// in vain. Shown on a small program whose checks fail (WaitProbe.cpp).
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

class TestWaits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aRedProgramNamesEachFailureAndEndsBeforeItsTimeOut();
};

void TestWaits::aRedProgramNamesEachFailureAndEndsBeforeItsTimeOut()
{
    // 40 s for its work and at most 10 s more for failed waits, of 80 s.
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TC_TEST_TIMEOUT"_s, u"80"_s);
    env.remove(u"QTEST_FUNCTION_TIMEOUT"_s);
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral(TC_WAIT_PROBE_BIN));
    // Long past the program's own end, which is what is checked: a program
    // that waits a minute per failure, or for ever, fails here.
    const bool ended = probe.waitForFinished(150000);
    if (!ended) {
        probe.kill();
        probe.waitForFinished(-1);
    }
    const QString out = QString::fromLocal8Bit(probe.readAll());
    QVERIFY2(ended, qPrintable(out));
    QCOMPARE(probe.exitStatus(), QProcess::CrashExit);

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

QTEST_GUILESS_MAIN(TestWaits)
#include "tst_testwaits.moc"
