// The non-widget platform pieces: notifications, dispatch and queues, user
// defaults and object lifetimes.
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/Lifetime.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <numeric>

// The tests share the process-wide NotificationCenter, Dispatch scale and UserDefaults. So each
// test removes its own observers, and cleanup resets the rest.
class TestPlatformBase : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void observersGoWithTheirOwner();
    void observerRemovedDuringDelivery();
    void postFromAnotherThreadArrivesOnMain();
    void onMainDropsCallsOfAGoneGuard();
    void afterFollowsTheDelayScale();
    void serialQueueKeepsOrder();
    void queueHonoursItsConcurrencyLimit();
    void userDefaultsSurviveAReload_data();
    void userDefaultsSurviveAReload();
    void userDefaultsFollowTheHomeFolder();
    void lifetimeKeepsAnObjectWhileHeld();
};

void TestPlatformBase::cleanup()
{
    // Post counts carried over would break the postCount checks, and a delay scale left at 0.001
    // would shorten later delays.
    NotificationCenter::defaultCenter().resetCounts();
    Dispatch::setDelayScale(1.0);
}

void TestPlatformBase::observersGoWithTheirOwner()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    auto owner = std::make_unique<QObject>();
    QObject other;
    int ownerCalls = 0, otherCalls = 0, otherLogout = 0;
    // The lambdas hold local counters by reference, so every observer is removed or destroyed
    // before the function returns.
    center.addObserver(owner.get(), QStringLiteral("refreshpic"), [&] { ++ownerCalls; });
    center.addObserver(&other, QStringLiteral("refreshpic"), [&] { ++otherCalls; });
    center.addObserver(&other, QStringLiteral("__logout_not"), [&] { ++otherLogout; });

    center.post(QStringLiteral("refreshpic"));
    QCOMPARE(ownerCalls, 1);
    QCOMPARE(otherCalls, 1);

    const int registered = center.observerCount();
    owner.reset(); // a screen destroyed without removing itself
    // Destroying the owner takes out its one observer without any removeObserver call.
    QCOMPARE(center.observerCount(), registered - 1);
    // Removing by name drops only that name; other stays on refreshpic.
    center.removeObserver(&other, QStringLiteral("__logout_not"));
    center.post(QStringLiteral("refreshpic"));
    center.post(QStringLiteral("__logout_not"));
    QCOMPARE(ownerCalls, 1);
    QCOMPARE(otherCalls, 2);
    QCOMPARE(otherLogout, 0);
    // Posts are counted even with no observer: __logout_not counts 1 after its only observer was
    // removed. ChatNum reads 0 only because cleanup reset the counts.
    QCOMPARE(center.postCount(QStringLiteral("refreshpic")), 2);
    QCOMPARE(center.postCount(QStringLiteral("__logout_not")), 1);
    QCOMPARE(center.postCount(QStringLiteral("ChatNum")), 0);
    // Without a name, every observer of other goes.
    center.removeObserver(&other);
}

void TestPlatformBase::observerRemovedDuringDelivery()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    auto first = std::make_unique<QObject>();
    auto second = std::make_unique<QObject>();
    int secondCalls = 0, addedCalls = 0;
    QObject added;
    // The first observer destroys the second and adds a new one while the post runs.
    center.addObserver(first.get(), QStringLiteral("Relogin"), [&] {
        second.reset();
        center.addObserver(&added, QStringLiteral("Relogin"), [&] { ++addedCalls; });
    });
    center.addObserver(second.get(), QStringLiteral("Relogin"), [&] { ++secondCalls; });

    center.post(QStringLiteral("Relogin"));
    // second was destroyed during the post that would have reached it, so it must not be called.
    QCOMPARE(secondCalls, 0);
    QCOMPARE(addedCalls, 0); // joins from the next post on
    // first is gone before the next post, so only added answers it and addedCalls is exactly 1.
    first.reset();
    center.post(QStringLiteral("Relogin"));
    QCOMPARE(addedCalls, 1);
    center.removeObserver(&added);
}

void TestPlatformBase::postFromAnotherThreadArrivesOnMain()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    QObject owner;
    QThread *deliveredOn = nullptr;
    center.addObserver(&owner, QStringLiteral("ChatNum"), [&] { deliveredOn = QThread::currentThread(); });
    std::unique_ptr<QThread> worker(QThread::create([&] { center.post(QStringLiteral("ChatNum")); }));
    worker->start();
    QVERIFY(worker->wait(5000));
    // The post was made on the worker, but the observer must run on the main thread. QTRY_COMPARE
    // spins the event loop until it does.
    QTRY_COMPARE(deliveredOn, QThread::currentThread());
    QCOMPARE(center.postCount(QStringLiteral("ChatNum")), 1);
}

void TestPlatformBase::onMainDropsCallsOfAGoneGuard()
{
    auto guard = std::make_unique<QObject>();
    std::atomic<int> unguarded{0}, guarded{0}, guardedLater{0};
    QThread *ranOn = nullptr;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        Dispatch::onMain([&] {
            ranOn = QThread::currentThread();
            ++unguarded;
        });
        Dispatch::onMain([&] { ++guarded; }, guard.get());
        Dispatch::after(
            0, [&] { ++guardedLater; }, guard.get());
        Dispatch::after(0, [&] { ++unguarded; });
    }));
    worker->start();
    QVERIFY(worker->wait(5000));
    // The worker has queued all four calls, but the main loop has not run yet. So the guarded ones
    // meet a destroyed guard.
    guard.reset(); // the screen went away before the main thread got to it
    // Both unguarded calls, the onMain one and the after(0) one, add to the same counter.
    QTRY_COMPARE(unguarded.load(), 2);
    // One more pass, so any guarded call still queued would have run by now if it were not
    // dropped.
    QCoreApplication::processEvents();
    QCOMPARE(guarded.load(), 0);
    QCOMPARE(guardedLater.load(), 0);
    QCOMPARE(ranOn, QThread::currentThread());
}

void TestPlatformBase::afterFollowsTheDelayScale()
{
    Dispatch::setDelayScale(0.001);
    // 60000 ms × 0.001 = 60 ms.
    QCOMPARE(Dispatch::scaled(60000), 60);
    QElapsedTimer clock;
    clock.start();
    bool fired = false, dropped = false;
    auto guard = std::make_unique<QObject>();
    Dispatch::after(60000, [&] { fired = true; });
    Dispatch::after(
        1000, [&] { dropped = true; }, guard.get());
    // The guard goes before the 1 ms scaled delay can pass.
    guard.reset();
    QTRY_VERIFY_WITH_TIMEOUT(fired, 5000);
    // Under 5 s shows the scaled 60 ms delay was used, not the full minute.
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(!dropped);
}

void TestPlatformBase::serialQueueKeepsOrder()
{
    // One place, so jobs run one at a time in the order they were given.
    WorkQueue queue(1);
    QMutex mutex;
    QList<int> order;
    std::atomic<int> running{0}, maxRunning{0};
    for (int i = 0; i < 40; ++i) {
        queue.async([&, i] {
            const int now = ++running;
            maxRunning = std::max(maxRunning.load(), now);
            {
                QMutexLocker lock(&mutex);
                order.append(i);
            }
            --running;
        });
    }
    queue.waitForDone();
    QList<int> expected(40);
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(order, expected);
    // running counts jobs inside at once, so a peak of 1 shows no two overlapped.
    QCOMPARE(maxRunning.load(), 1);
}

void TestPlatformBase::queueHonoursItsConcurrencyLimit()
{
    WorkQueue queue(3);
    QCOMPARE(queue.maxConcurrent(), 3);
    // started counts jobs that began; gate holds each job until it is released.
    QSemaphore started, gate;
    std::atomic<int> running{0}, maxRunning{0};
    for (int i = 0; i < 7; ++i) {
        queue.async([&] {
            const int now = ++running;
            maxRunning = std::max(maxRunning.load(), now);
            started.release();
            gate.acquire();
            --running;
        });
    }
    QVERIFY(started.tryAcquire(3, 5000));
    // All three places are blocked on gate, so no fourth job may begin.
    QVERIFY(!started.tryAcquire(1, 100)); // a fourth waits for a free place
    // Seven releases, one for each job that will pass the gate.
    gate.release(7);
    queue.waitForDone();
    QCOMPARE(maxRunning.load(), 3);
    // Seven jobs each released started once; three were taken above, which leaves four.
    QCOMPARE(started.available(), 4);
}

void TestPlatformBase::userDefaultsSurviveAReload_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("account") << "account" << QVariant(QStringLiteral("张老师 01"));
    // An empty value must still count as contained after a reload, although string() gives "" for
    // a missing key too.
    QTest::newRow("empty account") << "account" << QVariant(QString());
    QTest::newRow("class id") << "choseclassId" << QVariant(QStringLiteral("1024"));
    QTest::newRow("audio time") << "__audioTimeKey" << QVariant(30);
    QTest::newRow("history") << "HistoryArr" << QVariant(QStringList{QStringLiteral("儿歌"), QStringLiteral("a&b=c")});
    QTest::newRow("history of one") << "HistoryArr" << QVariant(QStringList{QStringLiteral("儿歌")});
    QTest::newRow("empty history") << "HistoryArr" << QVariant(QStringList());
    QTest::newRow("key with a slash") << "a/b" << QVariant(QStringLiteral("x"));
}

void TestPlatformBase::userDefaultsSurviveAReload()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    // A fresh home for each row, so reload starts with no keys.
    QTemporaryDir home;
    AppSettings::instance().home = home.path();
    UserDefaults &defaults = UserDefaults::standard();
    defaults.reload();
    QVERIFY(!defaults.contains(key));
    QCOMPARE(defaults.string(key), QString());

    defaults.setValue(key, value);
    defaults.reload();
    QVERIFY(defaults.contains(key));
    QVERIFY(defaults.filePath().startsWith(home.path() + QLatin1Char('/')));
    QVERIFY(QFile::exists(defaults.filePath()));
    // String lists are compared as lists, so the count and order of the elements are checked.
    if (value.typeId() == QMetaType::QStringList)
        QCOMPARE(defaults.value(key).toStringList(), value.toStringList());
    else
        QCOMPARE(defaults.value(key).toString(), value.toString());

    // The removal must reach the file too, or the reload would bring the key back.
    defaults.remove(key);
    defaults.reload();
    QVERIFY(!defaults.contains(key));
}

void TestPlatformBase::userDefaultsFollowTheHomeFolder()
{
    QTemporaryDir first, second;
    UserDefaults &defaults = UserDefaults::standard();
    AppSettings::instance().home = first.path();
    defaults.reload();
    defaults.setValue(QStringLiteral("account"), QStringLiteral("t1"));
    AppSettings::instance().home = second.path();
    // Defaults follow the home they are reloaded from; the value set under first must stay in
    // first's file.
    defaults.reload();
    QVERIFY(!defaults.contains(QStringLiteral("account")));
    AppSettings::instance().home = first.path();
    defaults.reload();
    QCOMPARE(defaults.string(QStringLiteral("account")), QStringLiteral("t1"));
}

void TestPlatformBase::lifetimeKeepsAnObjectWhileHeld()
{
    // Deletions asked for with deleteLater run only when DeferredDelete events are sent, so flush
    // sends them after the other events.
    auto flush = [] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // QPointer turns null once the object is deleted, which is what the checks look at.
    QPointer<QObject> screen(new QObject);
    Lifetime::hold(screen);
    Lifetime::hold(screen); // two requests out
    QCOMPARE(Lifetime::holds(screen), 2);
    Lifetime::destroyWhenFree(screen);
    Lifetime::release(screen);
    flush();
    // destroyWhenFree was asked, but one hold is still out, so the object must survive.
    QVERIFY(screen);
    Lifetime::release(screen);
    // The last release lets the deletion asked for earlier go ahead.
    QTRY_VERIFY(screen.isNull());

    // Without holds it goes at once; an extra release does not go negative.
    QPointer<QObject> kept(new QObject);
    Lifetime::release(kept);
    // Releasing something that holds nothing leaves the count at 0.
    QCOMPARE(Lifetime::holds(kept), 0);
    Lifetime::hold(kept);
    flush();
    QVERIFY(kept); // held but not asked to go
    Lifetime::release(kept);
    flush();
    // Holds and releases alone never delete; only destroyWhenFree does.
    QVERIFY(kept);
    Lifetime::destroyWhenFree(kept);
    // With no holds out, destroyWhenFree deletes, possibly later, hence the retried check.
    QTRY_VERIFY(kept.isNull());
}

QTEST_GUILESS_MAIN(TestPlatformBase)
#include "tst_platformbase.moc"
