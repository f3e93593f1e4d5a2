// The run command (scripts/run.sh) on a machine without a display or a
// desktop session, in a clone of its own: the real scripts, the built
// sandbox, and stand-ins for the install, the build and the app. However
// the run ends (killed with -9 too, or during its package check or its
// build, or one of the process groups it started killed with -9 on its own,
// or while its app does not end on SIGTERM), nothing it started stays, no
// folder of its own is left, and a run started at once gets the sandbox's
// port to itself; a second run in the same clone is refused and
// touches nothing of the first; a port of the last run that another program
// holds now is said, and another one taken.
#include "support/Processes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// How the run's app takes SIGTERM.
enum class App {
    EndsOnTerm,
    IgnoresTerm,
    Stopped, // stopped with SIGSTOP once it runs: not even SIGTERM's default ends it
};

// One run of the command; everything it starts carries `mark` in its
// environment.
struct Run
{
    QProcess process;
    QByteArray mark = "TC_RUN_TEST=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    QString printed;

    // Whether it has printed `text` by now.
    bool said(const QString &text)
    {
        printed += QString::fromLocal8Bit(process.readAll());
        return printed.contains(text);
    }
    // Whether it has ended, all it printed read.
    bool ended()
    {
        const bool done = process.state() == QProcess::NotRunning;
        printed += QString::fromLocal8Bit(process.readAll());
        return done;
    }
    // The port its sandbox listens on, once it has said so.
    quint16 sandboxPort() const
    {
        const QRegularExpressionMatch match =
            QRegularExpression(u"^sandbox: http://127.0.0.1:(\\d+)"_s, QRegularExpression::MultilineOption)
                .match(printed);
        return match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
    }
    // Ends whatever is left of it at once, should a check fail.
    void killAll()
    {
        for (const tc_test::Process &left : tc_test::processesWith(mark))
            ::kill(pid_t(left.pid), SIGKILL);
        process.waitForFinished(-1);
    }
};

bool writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly) ||
        file.write(content) != content.size())
        return false;
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// The first process of the run's group whose command names `command`
// (scripts/run-group.sh STARTER COMMAND [ARGUMENT...]), 0 when there is
// none.
qint64 groupLeader(const QByteArray &mark, const QString &command)
{
    for (const tc_test::Process &process : tc_test::processesWith(mark)) {
        const QStringList arguments = process.commandLine.split(u' ');
        const qsizetype script = arguments.indexOf(QRegularExpression(u".*/run-group\\.sh"_s));
        for (qsizetype i = script + 2; script >= 0 && i < arguments.size(); ++i) {
            if (arguments.at(i).endsWith(command))
                return process.pid;
        }
    }
    return 0;
}

// What is in these folders, as "folder/name" lines.
QStringList entriesIn(const QStringList &folders)
{
    QStringList found;
    for (const QString &folder : folders) {
        for (const QString &name :
             QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            found.append(folder + u'/' + name);
    }
    return found;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

} // namespace

class TestRunCommand : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void stoppedRunLeavesNothing_data();
    void stoppedRunLeavesNothing();
    void secondRunIsRefused();
    void takenPortIsSaid();

private:
    // A clone named `name` to run in; false when it could not be made. Its
    // app writes its pid to the file "app.pid" in the clone, says "app: "
    // with its arguments and adds the run's mark to the file "apps"; its
    // package check says "checking packages" and its build "building", and
    // each, in a run given TC_TEST_INSTALL_HOLDS or TC_TEST_BUILD_HOLDS, runs
    // on until it is ended (the package check as the real one does: one
    // short command after another). In a run given TC_TEST_APP_IGNORES_TERM,
    // the app ignores SIGTERM.
    bool makeClone(const QString &name);
    // `holds`: the stage that runs on (what it says), if any.
    void start(Run &run, const QString &clone, const QString &holds = QString(), bool appIgnoresTerm = false);

    QString m_scripts;
    QTemporaryDir m_dir;
    int m_clones = 0;
};

void TestRunCommand::initTestCase()
{
    m_scripts = qEnvironmentVariable("TC_SCRIPTS");
    QVERIFY2(!m_scripts.isEmpty(), "TC_SCRIPTS names the scripts folder");
    for (const char *tool : {"xvfb-run", "Xvfb", "xauth", "dbus-daemon", "gnome-keyring-daemon", "setpriv", "flock"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(u"%1 is not installed (scripts/install-deps.sh installs it)"_s.arg(QLatin1String(tool))));
    }
    QVERIFY(m_dir.isValid());
    // Each run's temporary files, home and runtime folder.
    for (const QString &folder : {u"tmp"_s, u"home"_s, u"runtime"_s})
        QVERIFY(QDir(m_dir.path()).mkpath(folder));
    QVERIFY(QFile::setPermissions(m_dir.filePath(u"runtime"_s),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

bool TestRunCommand::makeClone(const QString &name)
{
    const QString clone = m_dir.filePath(name);
    for (const QString &script : {u"run.sh"_s, u"run-group.sh"_s, u"keyring-session.sh"_s, u"virtual-display.sh"_s}) {
        if (!QDir().mkpath(clone + u"/scripts"_s) ||
            !QFile::link(m_scripts + u'/' + script, clone + u"/scripts/"_s + script))
            return false;
    }
    return QDir().mkpath(clone + u"/build/tools/sandbox"_s) &&
           QFile::link(QStringLiteral(TC_SANDBOX_BIN), clone + u"/build/tools/sandbox/tc-sandbox"_s) &&
           writeFile(clone + u"/scripts/install-deps.sh"_s,
                     "#!/bin/sh\necho 'checking packages'\n"
                     "[ -z \"$TC_TEST_INSTALL_HOLDS\" ] || while :; do sleep 0.1; done\n",
                     true) &&
           writeFile(clone + u"/scripts/build.sh"_s,
                     "#!/bin/sh\necho building\n[ -z \"$TC_TEST_BUILD_HOLDS\" ] || sleep 100000\n", true) &&
           writeFile(clone + u"/build/teacher-client"_s,
                     "#!/bin/sh\n[ -z \"$TC_TEST_APP_IGNORES_TERM\" ] || trap '' TERM\necho $$ >'" +
                         QFile::encodeName(clone) + "/app.pid'\necho \"$TC_RUN_TEST\" >>'" + QFile::encodeName(clone) +
                         "/apps'\necho \"app: $*\"\nexec sleep 100000\n",
                     true);
}

void TestRunCommand::start(Run &run, const QString &clone, const QString &holds, bool appIgnoresTerm)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display, no desktop session, no sound server.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER",
                             "TC_SANDBOX_DATA", "TC_HOME", "TC_PHOTOS"})
        env.remove(QString::fromLatin1(name));
    env.insert(u"TMPDIR"_s, m_dir.filePath(u"tmp"_s));
    env.insert(u"HOME"_s, m_dir.filePath(u"home"_s));
    env.insert(u"XDG_RUNTIME_DIR"_s, m_dir.filePath(u"runtime"_s));
    if (holds == u"checking packages"_s)
        env.insert(u"TC_TEST_INSTALL_HOLDS"_s, u"1"_s);
    if (holds == u"building"_s)
        env.insert(u"TC_TEST_BUILD_HOLDS"_s, u"1"_s);
    if (appIgnoresTerm)
        env.insert(u"TC_TEST_APP_IGNORES_TERM"_s, u"1"_s);
    const int equals = int(run.mark.indexOf('='));
    env.insert(QString::fromLatin1(run.mark.left(equals)), QString::fromLatin1(run.mark.mid(equals + 1)));
    run.process.setProcessEnvironment(env);
    run.process.setProcessChannelMode(QProcess::MergedChannels);
    // As from a terminal: a process group of its own, Ctrl-C not ignored.
    run.process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        std::signal(SIGINT, SIG_DFL);
    });
    run.process.start(clone + u"/scripts/run.sh"_s, {});
}

// However a run is stopped, whatever it started ends with it, as do its
// temporary files (of the virtual display, the sound server, the keyring)
// and what asking for a sound server made in the runtime folder; a run
// started at once in the same clone comes up on a port no process of the
// stopped run still holds. A group of the run killed on its own (its first
// process killed with -9) ends whole with the run: at once where the run
// waits for it (the build, the app), at Ctrl-C otherwise. An app that
// does not end on SIGTERM (ignores it, or is stopped) is killed once it has
// had its time: before the run ends, or, the run killed with -9, by then too,
// the run's folder going only after it.
void TestRunCommand::stoppedRunLeavesNothing_data()
{
    QTest::addColumn<QString>("stage");   // what the run says when it is stopped
    QTest::addColumn<QString>("killed");  // the group whose first process is killed with -9 first, by its command
    QTest::addColumn<int>("signal");      // then sent to the run (0: none, it ends by itself)
    QTest::addColumn<bool>("toTheGroup"); // to the run's whole process group, as from its terminal
    QTest::addColumn<App>("app");
    const QString none;
    QTest::newRow("killed while the app runs") << u"app: "_s << none << int(SIGKILL) << false << App::EndsOnTerm;
    QTest::newRow("killed during the package check")
        << u"checking packages"_s << none << int(SIGKILL) << false << App::EndsOnTerm;
    QTest::newRow("killed during the build") << u"building"_s << none << int(SIGKILL) << false << App::EndsOnTerm;
    QTest::newRow("SIGTERM during the build") << u"building"_s << none << int(SIGTERM) << false << App::EndsOnTerm;
    QTest::newRow("SIGTERM while the app runs") << u"app: "_s << none << int(SIGTERM) << false << App::EndsOnTerm;
    QTest::newRow("Ctrl-C while the app runs") << u"app: "_s << none << int(SIGINT) << true << App::EndsOnTerm;
    QTest::newRow("terminal closed while the app runs") << u"app: "_s << none << int(SIGHUP) << true << App::EndsOnTerm;
    QTest::newRow("the build's group killed")
        << u"building"_s << u"scripts/build.sh"_s << 0 << false << App::EndsOnTerm;
    QTest::newRow("the app's group killed")
        << u"app: "_s << u"scripts/keyring-session.sh"_s << 0 << false << App::EndsOnTerm;
    QTest::newRow("the sandbox's group killed, then Ctrl-C")
        << u"app: "_s << u"tc-sandbox"_s << int(SIGINT) << true << App::EndsOnTerm;
    QTest::newRow("the sound server's group killed, then Ctrl-C")
        << u"app: "_s << u"pulseaudio"_s << int(SIGINT) << true << App::EndsOnTerm;
    // Ended all the same (killed, once it has had its time), by the run or,
    // once the run has been killed, by its keeper.
    QTest::newRow("SIGTERM while the app ignores it")
        << u"app: "_s << none << int(SIGTERM) << false << App::IgnoresTerm;
    QTest::newRow("killed while the app ignores SIGTERM")
        << u"app: "_s << none << int(SIGKILL) << false << App::IgnoresTerm;
    QTest::newRow("killed while the app is stopped") << u"app: "_s << none << int(SIGKILL) << false << App::Stopped;
}

void TestRunCommand::stoppedRunLeavesNothing()
{
    QFETCH(QString, stage);
    QFETCH(QString, killed);
    QFETCH(int, signal);
    QFETCH(bool, toTheGroup);
    QFETCH(App, app);
    if (killed == u"pulseaudio"_s && (QStandardPaths::findExecutable(u"pulseaudio"_s).isEmpty() ||
                                      QStandardPaths::findExecutable(u"pactl"_s).isEmpty()))
        QSKIP("pulseaudio is not installed (scripts/install-deps.sh installs it)");
    const QString clone = u"clone-%1"_s.arg(++m_clones);
    QVERIFY(makeClone(clone));
    // The run's temporary files and runtime folder: nothing of the tests' own.
    const QStringList folders{m_dir.filePath(u"tmp"_s), m_dir.filePath(u"runtime"_s)};
    QVERIFY2(entriesIn(folders).isEmpty(), qPrintable(entriesIn(folders).join(u'\n')));
    Run first;
    Run next;
    auto cleanup = qScopeGuard([&] {
        first.killAll();
        next.killAll();
        for (const QString &entry : entriesIn(folders)) {
            if (!QDir(entry).removeRecursively())
                QFile::remove(entry);
        }
    });
    start(first, m_dir.filePath(clone), stage == u"app: "_s ? QString() : stage, app == App::IgnoresTerm);
    QTRY_VERIFY2_WITH_TIMEOUT(first.said(stage), qPrintable(first.printed), 60000);
    QVERIFY(!tc_test::processesWith(first.mark).isEmpty());
    // The run's own folder (its temporary files).
    const QStringList own = entriesIn({m_dir.filePath(u"tmp"_s)});
    QCOMPARE(own.size(), 1);
    if (app == App::Stopped) {
        const pid_t pid = pid_t(readFile(m_dir.filePath(clone) + u"/app.pid"_s).trimmed().toInt());
        QVERIFY(pid > 0 && ::kill(pid, SIGSTOP) == 0);
    }
    if (!killed.isEmpty()) {
        const qint64 leader = groupLeader(first.mark, killed);
        QVERIFY2(leader != 0, qPrintable(tc_test::describe(tc_test::processesWith(first.mark))));
        QVERIFY(::kill(pid_t(leader), SIGKILL) == 0);
    }
    const pid_t run = pid_t(first.process.processId());
    if (signal != 0)
        QVERIFY(::kill(toTheGroup ? -run : run, signal) == 0);
    // Whether anything the first run started still runs; noting, should it,
    // that the run's folder has gone before it (the folder looked at first,
    // so that a folder gone as the last process ends is not taken for one).
    bool folderGoneFirst = false;
    const auto firstRuns = [&] {
        const bool folder = QFileInfo::exists(own.first());
        const bool runs = !tc_test::processesWith(first.mark).isEmpty();
        folderGoneFirst = folderGoneFirst || (runs && !folder);
        return runs;
    };
    // After a stop the script answers once everything it started has ended
    // (as a terminal's prompt comes back), and the next run starts at once.
    // After a kill, the next run right away, while what the killed run
    // started may still be ending.
    if (signal != SIGKILL) {
        QTRY_VERIFY(first.ended());
        QVERIFY2(tc_test::processesWith(first.mark).isEmpty(),
                 qPrintable(tc_test::describe(tc_test::processesWith(first.mark))));
        QVERIFY2(entriesIn(folders).isEmpty(), qPrintable(entriesIn(folders).join(u'\n')));
    }

    start(next, m_dir.filePath(clone));
    QTRY_VERIFY2_WITH_TIMEOUT((firstRuns(), next.said(u"app: "_s) || next.ended()), qPrintable(next.printed), 120000);
    QVERIFY2(next.said(u"app: "_s), qPrintable(next.printed));
    if (signal != SIGKILL)
        QVERIFY2(!next.printed.contains(u"waiting for what the last run"_s), qPrintable(next.printed));
    const quint16 port = next.sandboxPort();
    QVERIFY2(port != 0, qPrintable(next.printed));
    QCOMPARE(tc_test::listenersOn(port), 1);
    QTRY_VERIFY2_WITH_TIMEOUT(!firstRuns(), qPrintable(tc_test::describe(tc_test::processesWith(first.mark))), 30000);
    QVERIFY2(!folderGoneFirst, "the run's folder went while what it started still ran");

    QVERIFY(::kill(pid_t(next.process.processId()), SIGTERM) == 0);
    QTRY_VERIFY2_WITH_TIMEOUT(tc_test::processesWith(next.mark).isEmpty(),
                              qPrintable(tc_test::describe(tc_test::processesWith(next.mark))), 30000);
    QTRY_VERIFY(next.ended());
    QCOMPARE(next.process.exitCode(), 143);
    // Neither run left a folder of its own.
    QVERIFY2(entriesIn(folders).isEmpty(), qPrintable(entriesIn(folders).join(u'\n')));
}

// A second run while the first runs says so and ends, having started
// nothing: the first's sandbox, its log and port, and its app are untouched.
void TestRunCommand::secondRunIsRefused()
{
    QVERIFY(makeClone(u"twice"_s));
    const QString clone = m_dir.filePath(u"twice"_s);
    Run first;
    Run second;
    auto cleanup = qScopeGuard([&] {
        first.killAll();
        second.killAll();
    });
    start(first, clone);
    QTRY_VERIFY2_WITH_TIMEOUT(first.said(u"app: "_s), qPrintable(first.printed), 60000);
    const quint16 port = first.sandboxPort();
    const QByteArray log = readFile(clone + u"/build/sandbox-data/sandbox.log"_s);

    start(second, clone);
    QTRY_VERIFY2_WITH_TIMEOUT(second.ended(), qPrintable(second.printed), 60000);
    QVERIFY2(second.printed.contains(u"this clone is running already"_s), qPrintable(second.printed));
    QCOMPARE(second.process.exitCode(), 1);
    QVERIFY2(tc_test::processesWith(second.mark).isEmpty(),
             qPrintable(tc_test::describe(tc_test::processesWith(second.mark))));
    // The first run's sandbox may still be adding to its log (the demo
    // files it makes once it listens); a second sandbox would have started
    // it anew.
    const QByteArray logNow = readFile(clone + u"/build/sandbox-data/sandbox.log"_s);
    QVERIFY2(logNow.startsWith(log), logNow.constData());
    QCOMPARE(logNow.count("listening on"), 1);
    QCOMPARE(readFile(clone + u"/build/sandbox-data/port"_s), QByteArray::number(port) + '\n');
    QCOMPARE(readFile(clone + u"/apps"_s), first.mark.mid(first.mark.indexOf('=') + 1) + '\n');
    QCOMPARE(tc_test::listenersOn(port), 1);
    QCOMPARE(first.process.state(), QProcess::Running);

    QVERIFY(::kill(pid_t(first.process.processId()), SIGTERM) == 0);
    QTRY_VERIFY2_WITH_TIMEOUT(tc_test::processesWith(first.mark).isEmpty(),
                              qPrintable(tc_test::describe(tc_test::processesWith(first.mark))), 30000);
}

// The port of the last run, held now by another program: the run says so
// and its sandbox listens on another.
void TestRunCommand::takenPortIsSaid()
{
    QVERIFY(makeClone(u"taken"_s));
    const QString clone = m_dir.filePath(u"taken"_s);
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    const QByteArray taken = QByteArray::number(holder.serverPort());
    QVERIFY(writeFile(clone + u"/build/sandbox-data/port"_s, taken + '\n'));
    Run run;
    auto cleanup = qScopeGuard([&] { run.killAll(); });
    start(run, clone);
    QTRY_VERIFY2_WITH_TIMEOUT(run.said(u"app: "_s), qPrintable(run.printed), 60000);
    QVERIFY2(run.printed.contains(u"port %1, where it listened last time, is taken"_s.arg(QLatin1String(taken))),
             qPrintable(run.printed));
    const quint16 port = run.sandboxPort();
    QVERIFY2(port != 0 && port != holder.serverPort(), qPrintable(run.printed));
    QCOMPARE(readFile(clone + u"/build/sandbox-data/port"_s), QByteArray::number(port) + '\n');

    QVERIFY(::kill(pid_t(run.process.processId()), SIGTERM) == 0);
    QTRY_VERIFY2_WITH_TIMEOUT(tc_test::processesWith(run.mark).isEmpty(),
                              qPrintable(tc_test::describe(tc_test::processesWith(run.mark))), 30000);
}

QTEST_GUILESS_MAIN(TestRunCommand)
#include "tst_runcommand.moc"
