#include "TestDeadline.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace tc_test {

namespace {

using Clock = std::chrono::steady_clock;

// Both in the clock's ticks; zero while there is no deadline.
std::atomic<Clock::rep> endsAt{0};
std::atomic<Clock::rep> latestEnd{0};

// Every thread's backtrace, by gdb (where it is installed) attached to this
// program: it stops every thread while it reads them, so the program is
// still whole, whatever its main thread was doing, until gdb has written
// them.
void printBacktraces()
{
    const QByteArray gdb = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("gdb")));
    if (gdb.isEmpty())
        return;
    // Where the kernel lets only a parent trace its children.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    const char *const arguments[] = {gdb.constData(),       "--batch", "--nx", "-p", pid.constData(), "-ex",
                                     "thread apply all bt", nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&files, 2, 1);
    std::fflush(stdout);
    std::fprintf(stderr, "=== Every thread when the deadline struck ===\n");
    std::fflush(stderr);
    pid_t debugger = 0;
    if (posix_spawn(&debugger, gdb.constData(), &files, nullptr, const_cast<char *const *>(arguments), environ) == 0) {
        int status = 0;
        while (::waitpid(debugger, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&files);
    std::fprintf(stderr, "=== End of every thread ===\n");
    std::fflush(stderr);
}

// A program that comes to its end past its deadline (its main thread slow
// rather than stuck) waits there for the deadline's thread, which takes the
// backtraces and ends it.
void holdPastTheDeadline()
{
    if (!TestDeadline::passed())
        return;
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

} // namespace

int TestDeadline::workSeconds(int seconds)
{
    return seconds / 2;
}

int TestDeadline::latestSeconds(int seconds)
{
    return std::max(workSeconds(seconds), seconds - std::max(30, seconds / 10));
}

TestDeadline::TestDeadline()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("TC_TEST_TIMEOUT", &ok);
    if (!ok || seconds <= 0)
        return;
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(qint64(seconds) * 1000));
    const Clock::time_point start = Clock::now();
    latestEnd = (start + std::chrono::seconds(latestSeconds(seconds))).time_since_epoch().count();
    endsAt = (start + std::chrono::seconds(workSeconds(seconds))).time_since_epoch().count();
    std::atexit(holdPastTheDeadline);
    std::thread([start, seconds] {
        for (;;) {
            const Clock::time_point end{Clock::duration(endsAt.load())};
            if (Clock::now() >= end)
                break;
            std::this_thread::sleep_until(end);
        }
        const auto ran = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
        printBacktraces();
        qFatal("ended after %lld s: half of its time-out of %d s for its work, and the waits of its failed checks",
               static_cast<long long>(ran), seconds);
    }).detach();
}

bool TestDeadline::passed()
{
    const Clock::rep end = endsAt.load();
    return end && Clock::now().time_since_epoch().count() >= end;
}

void TestDeadline::extend(int ms)
{
    const Clock::rep latest = latestEnd.load();
    if (!latest || ms <= 0)
        return;
    const Clock::rep more = std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(ms)).count();
    Clock::rep end = endsAt.load();
    while (!endsAt.compare_exchange_weak(end, std::min(end + more, latest))) {
    }
}

} // namespace tc_test
