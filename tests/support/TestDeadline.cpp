#include "TestDeadline.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace tc_test {

namespace {

using Clock = std::chrono::steady_clock;

// Both in the clock's ticks; zero while there is no deadline.
std::atomic<Clock::rep> endsAt{0};
std::atomic<Clock::rep> latestEnd{0};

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
    std::thread([start, seconds] {
        for (;;) {
            const Clock::time_point end{Clock::duration(endsAt.load())};
            if (Clock::now() >= end)
                break;
            std::this_thread::sleep_until(end);
        }
        const auto ran = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
        qFatal("ended after %lld s: half of its time-out of %d s for its work, and the waits of its failed checks",
               static_cast<long long>(ran), seconds);
    }).detach();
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
