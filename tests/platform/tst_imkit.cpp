// The instant-messaging kit facade: delegates on the main thread, held
// without ownership, and the connection through a service.
#include "platform/ImKit.h"

#include <QPointer>
#include <QThread>
#include <QtTest>

namespace {

class StatusProbe : public QObject, public ImConnectionStatusDelegate
{
public:
    void onConnectionStatusChanged(int status) override
    {
        statuses << status;
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    QList<int> statuses;
    bool onMain = false;
};

class Source : public QObject, public ImUserInfoDataSource
{
public:
    void getUserInfoWithUserId(const QString &userId, std::function<void(const ImUserInfo &)> completion) override
    {
        ++asked;
        if (userId == QLatin1String("300101"))
            completion({userId, QStringLiteral("小明"), QStringLiteral("http://127.0.0.1/p.png")});
    }
    int asked = 0;
};

// A service that answers from a thread of its own.
class ThreadedService : public ImKitService
{
public:
    void connect(const QString &appKey, const QString &token, ConnectCallbacks callbacks) override
    {
        seenKey = appKey;
        QThread *thread = QThread::create([token, callbacks] {
            if (token == QLatin1String("good"))
                callbacks.success(QStringLiteral("100001"));
            else if (token == QLatin1String("bad"))
                callbacks.tokenIncorrect();
            else
                callbacks.error(31004);
        });
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
    }
    void logout() override { ++logouts; }
    QString seenKey;
    int logouts = 0;
};

} // namespace

class TestImKit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { ImKit::shared().resetForTesting(); }
    void statusFromAnotherThreadArrivesOnTheMainThread();
    void goneDelegateIsNotCalled();
    void connectCallbacksRunOnTheMainThread_data();
    void connectCallbacksRunOnTheMainThread();
    void connectWithoutServiceReportsAnError();
    void userInfoComesFromTheCacheOrTheDataSource();
};

void TestImKit::statusFromAnotherThreadArrivesOnTheMainThread()
{
    StatusProbe probe;
    ImKit::shared().setConnectionStatusDelegate(&probe);
    QThread *worker = QThread::create([] { ImKit::shared().reportConnectionStatus(6); });
    worker->start();
    worker->wait();
    delete worker;
    QTRY_COMPARE(probe.statuses, QList<int>{6});
    QVERIFY(probe.onMain);
    QCOMPARE(ImKit::shared().connectionStatus(), 6);
}

void TestImKit::goneDelegateIsNotCalled()
{
    auto *probe = new StatusProbe;
    ImKit::shared().setConnectionStatusDelegate(probe);
    delete probe;
    QCOMPARE(ImKit::shared().connectionStatusDelegate(), nullptr);
    ImKit::shared().reportConnectionStatus(6); // must not reach freed memory
    QCoreApplication::processEvents();
}

void TestImKit::connectCallbacksRunOnTheMainThread_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("accepted") << "good"
                              << "success:100001";
    QTest::newRow("token incorrect") << "bad"
                                     << "tokenIncorrect";
    QTest::newRow("error") << "other"
                           << "error:31004";
}

void TestImKit::connectCallbacksRunOnTheMainThread()
{
    QFETCH(QString, token);
    QFETCH(QString, outcome);
    auto service = std::make_unique<ThreadedService>();
    ThreadedService *raw = service.get();
    ImKit::shared().initWithAppKey(QStringLiteral("key-1"));
    ImKit::shared().setService(std::move(service));

    QStringList seen;
    bool allOnMain = true;
    auto note = [&](const QString &what) {
        seen << what;
        allOnMain = allOnMain && QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    ImKit::shared().connectWithToken(
        token, [&](const QString &userId) { note(QStringLiteral("success:") + userId); },
        [&](int status) { note(QStringLiteral("error:") + QString::number(status)); },
        [&] { note(QStringLiteral("tokenIncorrect")); });
    QTRY_COMPARE(seen, QStringList{outcome});
    QVERIFY(allOnMain);
    QCOMPARE(raw->seenKey, QStringLiteral("key-1"));

    ImKit::shared().logout();
    QCOMPARE(raw->logouts, 1);
}

void TestImKit::connectWithoutServiceReportsAnError()
{
    std::optional<int> status;
    bool other = false;
    auto guard = std::make_unique<QObject>();
    ImKit::shared().connectWithToken(
        QStringLiteral("t"), [&](const QString &) { other = true; }, [&](int s) { status = s; }, [&] { other = true; },
        guard.get());
    QVERIFY(!status); // never inside the call
    QTRY_VERIFY(status.has_value());
    QCOMPARE(*status, int(ImConnectionStatus::NetworkUnavailable));
    QVERIFY(!other);

    // A gone guard drops the callbacks.
    status.reset();
    ImKit::shared().connectWithToken(
        QStringLiteral("t"), [](const QString &) {}, [&](int s) { status = s; }, [] {}, guard.get());
    guard.reset();
    QTest::qWait(10);
    QVERIFY(!status);
}

void TestImKit::userInfoComesFromTheCacheOrTheDataSource()
{
    Source source;
    ImKit::shared().setUserInfoDataSource(&source);
    ImKit::shared().refreshUserInfoCache({QStringLiteral("100001"), QStringLiteral("李老师"), QString()},
                                         QStringLiteral("100001"));

    QStringList names;
    auto collect = [&names](const ImUserInfo &info) { names << info.name; };
    ImKit::shared().userInfo(QStringLiteral("100001"), collect);
    QCOMPARE(names, QStringList{QStringLiteral("李老师")});
    QCOMPARE(source.asked, 0);

    ImKit::shared().userInfo(QStringLiteral("300101"), collect);
    QTRY_COMPARE(names.size(), 2);
    QCOMPARE(names.last(), QStringLiteral("小明"));
    ImUserInfo cached;
    QVERIFY(ImKit::shared().cachedUserInfo(QStringLiteral("300101"), &cached));

    ImKit::shared().userInfo(QStringLiteral("unknown"), collect);
    QTest::qWait(10);
    QCOMPARE(names.size(), 2); // an unknown user gets no answer
}

QTEST_GUILESS_MAIN(TestImKit)
#include "tst_imkit.moc"
