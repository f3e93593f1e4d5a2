/*
 * Queues calls onto the main thread's event loop, dropping them when a guard object is destroyed
 * first. It scales every app-side delay by one global factor. WorkQueue wraps a thread pool that
 * limits how many background jobs run at a time.
 */
#include "Dispatch.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <atomic>

namespace {
std::atomic<double> g_delayScale{1.0};
}

namespace Dispatch {

void onMain(std::function<void()> fn, const QObject *guard)
{
    QObject *app = QCoreApplication::instance();
    // With no application object there is no event loop, so the call is dropped without notice.
    if (!app)
        return;
    if (guard) {
        QPointer<const QObject> g(guard);
        QMetaObject::invokeMethod(
            app,
            [g, fn = std::move(fn)] {
                if (g)
                    fn();
            },
            Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    }
}

void after(int ms, std::function<void()> fn, const QObject *guard)
{
    QObject *app = QCoreApplication::instance();
    if (!app)
        return;
    // From another thread the guard may be gone before the timer is armed.
    QPointer<const QObject> weakGuard(guard);
    auto arm = [ms, hasGuard = guard != nullptr, weakGuard, fn = std::move(fn)]() mutable {
        if (hasGuard && !weakGuard)
            return;
        // Using the guard as the timer's context makes Qt drop the pending call if the guard is
        // destroyed before the timer fires.
        QObject *ctx = hasGuard ? const_cast<QObject *>(weakGuard.data()) : QCoreApplication::instance();
        QTimer::singleShot(scaled(ms), ctx, std::move(fn));
    };
    // The timer is armed on the main thread, so fn runs there as well.
    if (QThread::currentThread() == app->thread())
        arm();
    else
        QMetaObject::invokeMethod(app, std::move(arm), Qt::QueuedConnection);
}

double delayScale()
{
    return g_delayScale.load();
}
void setDelayScale(double scale)
{
    g_delayScale.store(scale);
}
int scaled(int ms)
{
    // For example, 200 ms at scale 0.1 gives 20; fractions are cut toward zero.
    return int(ms * g_delayScale.load());
}

} // namespace Dispatch

WorkQueue::WorkQueue(int maxConcurrent) : m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(std::max(1, maxConcurrent));
    // An expiry of -1 keeps idle threads alive instead of letting them end after a timeout.
    m_pool->setExpiryTimeout(-1);
}

WorkQueue::~WorkQueue()
{
    m_pool->waitForDone();
}

void WorkQueue::async(std::function<void()> job)
{
    m_pool->start(std::move(job));
}

void WorkQueue::waitForDone()
{
    m_pool->waitForDone();
}

int WorkQueue::maxConcurrent() const
{
    return m_pool->maxThreadCount();
}
