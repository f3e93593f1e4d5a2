#pragma once
#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>

// Main-thread dispatch and background queues.
namespace Dispatch {

// Runs `fn` on the main thread's event loop (queued, never inline).
// With `guard`, the call is dropped when the guard object is gone by then.
void onMain(std::function<void()> fn, const QObject *guard = nullptr);

// Runs `fn` on the main thread after `ms` milliseconds; dropped with its guard.
void after(int ms, std::function<void()> fn, const QObject *guard = nullptr);

// Test hook: scale of every app-side delay (1.0 normally; tests shorten waits).
double delayScale();
void setDelayScale(double scale);
int scaled(int ms);

} // namespace Dispatch

// A queue of background jobs that runs at most `maxConcurrent` at a time,
// in the order they were added. maxConcurrent == 1 makes a serial queue.
class WorkQueue
{
public:
    explicit WorkQueue(int maxConcurrent = 1);
    ~WorkQueue();
    WorkQueue(const WorkQueue &) = delete;
    WorkQueue &operator=(const WorkQueue &) = delete;

    void async(std::function<void()> job);
    // Blocks until every queued job has ended (tests and shutdown).
    void waitForDone();
    int maxConcurrent() const;

private:
    std::unique_ptr<QThreadPool> m_pool;
};
