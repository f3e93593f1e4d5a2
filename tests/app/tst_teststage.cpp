// The test command's ctest stage (scripts/ctest-stage.sh) within its
// budget: a test that hangs ends the stage once the budget has run out, the
// tests it did not start are named and the stage fails; a stage within its
// budget says nothing of the kind and passes on ctest's own result. So in
// every time zone, those a whole number of hours off UTC and those half or
// a quarter of an hour off alike, and the tests run in the runner's zone;
// so too when ctest, slow to start, comes up only after the budget has run
// out. Shown on small ctest folders made here, whose tests are shell
// commands.
#include "support/Processes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>
#include <QtTest>

#include <csignal>

using namespace Qt::StringLiterals;

class TestTestStage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void stageKeepsItsBudget_data();
    void stageKeepsItsBudget();

private:
    QString m_scripts;
    QTemporaryDir m_dir;
};

void TestTestStage::initTestCase()
{
    m_scripts = qEnvironmentVariable("TC_SCRIPTS");
    QVERIFY2(!m_scripts.isEmpty(), "TC_SCRIPTS names the scripts folder");
    if (QStandardPaths::findExecutable(u"ctest"_s).isEmpty())
        QSKIP("ctest is not installed");
    QVERIFY(m_dir.isValid());
}

void TestTestStage::stageKeepsItsBudget_data()
{
    QTest::addColumn<QString>("zone");      // the runner's TZ; empty: as this test has it
    QTest::addColumn<bool>("ctestLate");    // ctest starts only once the budget has run out (a busy machine)
    QTest::addColumn<QStringList>("tests"); // "name=shell command", run in this order, one at a time
    QTest::addColumn<int>("budget");        // seconds
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QStringList>("notStarted");
    QTest::newRow("one fails within the budget")
        << QString() << false << QStringList{u"first=true"_s, u"fails=exit 3"_s, u"third=true"_s} << 600 << false
        << QStringList();
    QTest::newRow("ctest starts after the budget has run out")
        << QString() << true << QStringList{u"hangs=exec sleep 100000"_s, u"after=true"_s} << 1 << false
        << QStringList{u"hangs"_s, u"after"_s};
    // The zone the runner had (TC_STAGE_ZONE: its TZ, or "unset").
    const QString inTheZone = u"zone=[ \"${TZ-unset}\" = \"$TC_STAGE_ZONE\" ]"_s;
    for (const QString &zone : {QString(), u"UTC"_s, u"Europe/Berlin"_s, u"Asia/Kolkata"_s, u"Asia/Kathmandu"_s,
                                u"America/St_Johns"_s, u"Australia/Adelaide"_s}) {
        const QString in = zone.isEmpty() ? u"the runner's own zone"_s : zone;
        QTest::addRow("%s: all pass within the budget, in the runner's zone", qPrintable(in))
            << zone << false << QStringList{u"first=true"_s, inTheZone} << 600 << true << QStringList();
        QTest::addRow("%s: one hangs past the budget", qPrintable(in))
            << zone << false << QStringList{u"hangs=exec sleep 100000"_s, u"after=true"_s, u"last=true"_s} << 3 << false
            << QStringList{u"after"_s, u"last"_s};
    }
}

void TestTestStage::stageKeepsItsBudget()
{
    QFETCH(QString, zone);
    QFETCH(bool, ctestLate);
    QFETCH(QStringList, tests);
    QFETCH(int, budget);
    QFETCH(bool, passes);
    QFETCH(QStringList, notStarted);
    QVERIFY2(zone.isEmpty() || QTimeZone(zone.toUtf8()).isValid(), qPrintable(zone));
    const QString folder = m_dir.filePath(
        QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(u"[^A-Za-z]+"_s), u"-"_s));
    QVERIFY(QDir().mkpath(folder));
    QByteArray testfile;
    for (const QString &test : tests) {
        const qsizetype equals = test.indexOf(u'=');
        testfile +=
            "add_test(" + test.left(equals).toUtf8() + " /bin/sh -c [==[" + test.mid(equals + 1).toUtf8() + "]==])\n";
    }
    QFile file(folder + u"/CTestTestfile.cmake"_s);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(testfile) == testfile.size());
    file.close();

    // Everything the stage starts carries `mark`.
    const QByteArray mark = "TC_STAGE_TEST=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    QProcess stage;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(mark.left(mark.indexOf('='))), QString::fromLatin1(mark.mid(mark.indexOf('=') + 1)));
    if (!zone.isEmpty())
        env.insert(u"TZ"_s, zone);
    env.insert(u"TC_STAGE_ZONE"_s, env.value(u"TZ"_s, u"unset"_s));
    if (ctestLate) {
        // A ctest that starts the real one only once a budget counted from
        // its own start (after the stage's) has run out for certain.
        const QString late = folder + u"/late"_s;
        QVERIFY(QDir().mkpath(late));
        QFile ctest(late + u"/ctest"_s);
        const QByteArray script = "#!/bin/sh\nstart=$(date +%s)\nuntil [ \"$(date +%s)\" -gt $((start + " +
                                  QByteArray::number(budget) + ")) ]; do sleep 0.1; done\nexec '" +
                                  QFile::encodeName(QStandardPaths::findExecutable(u"ctest"_s)) + "' \"$@\"\n";
        QVERIFY(ctest.open(QIODevice::WriteOnly) && ctest.write(script) == script.size());
        ctest.close();
        QVERIFY(ctest.setPermissions(ctest.permissions() | QFileDevice::ExeOwner));
        env.insert(u"PATH"_s, late + u':' + env.value(u"PATH"_s));
    }
    stage.setProcessEnvironment(env);
    stage.setProcessChannelMode(QProcess::MergedChannels);
    stage.start(m_scripts + u"/ctest-stage.sh"_s, {folder, QString::number(budget), u"-j"_s, u"1"_s});
    auto cleanup = qScopeGuard([&] {
        for (const tc_test::Process &left : tc_test::processesWith(mark))
            ::kill(pid_t(left.pid), SIGKILL);
        stage.waitForFinished(-1);
    });
    // Within seconds of its budget, however busy the machine: a budget missed
    // by half an hour (or put off to the next day) fails here, well before
    // QtTest's own watchdog.
    QTRY_VERIFY_WITH_TIMEOUT(stage.state() == QProcess::NotRunning, 120000);
    const QString printed = QString::fromLocal8Bit(stage.readAll());
    QCOMPARE(stage.exitStatus(), QProcess::NormalExit);
    QVERIFY2((stage.exitCode() == 0) == passes, qPrintable(printed));
    // The tests not started, named one a line after the stage says so.
    const qsizetype said = printed.indexOf(u" tests did not start:\n"_s);
    QCOMPARE(said >= 0, !notStarted.isEmpty());
    if (said >= 0) {
        QStringList named;
        for (const QString &line : printed.mid(said).split(u'\n').mid(1)) {
            if (!line.startsWith(u"  "_s))
                break;
            named.append(line.trimmed());
        }
        // Those after the one that hung; it too, should the budget have run
        // out before ctest started it (on a very busy machine).
        for (const QString &name : named) {
            QVERIFY2(notStarted.contains(name) || !printed.contains(u": %1\n"_s.arg(name)), qPrintable(printed));
        }
        for (const QString &name : notStarted)
            QVERIFY2(named.contains(name), qPrintable(printed));
        QVERIFY2(printed.contains(u"budget of %1 s ran out"_s.arg(budget)), qPrintable(printed));
    }
    // The test that hung has been ended.
    QVERIFY2(tc_test::processesWith(mark).isEmpty(), qPrintable(tc_test::describe(tc_test::processesWith(mark))));
}

QTEST_GUILESS_MAIN(TestTestStage)
#include "tst_teststage.moc"
