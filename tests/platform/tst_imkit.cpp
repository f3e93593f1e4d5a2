// The instant-messaging kit facade: delegates on the main thread, held
// without ownership, and the connection through a service.
#include "platform/ImKit.h"
#include "platform/AppSettings.h"
#include "platform/im/ImPortraitCache.h"
#include "platform/im/ImTypes.h"
#include "platform/im/ImWebSocketService.h"
#include "platform/ReplyTunnel.h"
#include "support/Fixtures.h"
#include "support/ProcessMemory.h"
#include "support/TestServer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QNetworkReply>

#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <ctime>
#include <limits>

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

// A data source that answers only when the test says so, as one asking a
// server does.
class LateSource : public QObject, public ImUserInfoDataSource
{
public:
    void getUserInfoWithUserId(const QString &userId, std::function<void(const ImUserInfo &)> completion) override
    {
        waiting.insert(userId, std::move(completion));
    }
    void answer(const QString &userId, const QString &name)
    {
        const auto completion = waiting.take(userId);
        QVERIFY(completion);
        completion({userId, name, QString()});
    }
    QHash<QString, std::function<void(const ImUserInfo &)>> waiting;
};

// A service whose connection stands when the test says so.
class HeldService : public ImKitService
{
public:
    void connect(const QString &, const QString &, ConnectCallbacks callbacks) override { held = std::move(callbacks); }
    void logout() override {}
    ConnectCallbacks held;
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

class Receiver : public QObject, public ImReceiveMessageDelegate
{
public:
    void onMessageReceived(const ImMessage &message, int left) override
    {
        seen << QStringLiteral("%1/%2").arg(message.content).arg(left);
        ids << message.messageId;
    }
    QStringList seen;
    QList<qint64> ids;
};

// A service that takes every message and answers from its own thread:
// texts are taken, anything saying "refuse" is refused, and one saying
// "never arrives" gets no answer at all (the server stopped answering).
class AnsweringService : public ImKitService
{
public:
    void connect(const QString &, const QString &, ConnectCallbacks callbacks) override
    {
        callbacks.success(QStringLiteral("100001"));
    }
    void logout() override {}
    void sendMessage(const ImMessage &message) override
    {
        sentMedia << message.media;
        if (message.content == QLatin1String("never arrives"))
            return;
        ImServiceListener *l = listener();
        QThread *thread = QThread::create([l, message] {
            if (message.content == QLatin1String("refuse"))
                l->serviceSendFailed(message.messageId, ImSendError::Refused);
            else
                l->serviceSent(message.messageId, QStringLiteral("s%1").arg(message.messageId), 9000);
        });
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
    }
    QList<QByteArray> sentMedia;
};

ImMessage from(const QString &uid, const QString &sender, const QString &text)
{
    ImMessage m;
    m.messageUId = uid;
    m.targetId = sender;
    m.senderUserId = sender;
    m.content = text;
    m.sentTime = 1000 + uid.toInt();
    return m;
}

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
    void receivedMessagesAreStoredThenAnnounced();
    void messagesToComeAtTheEdge_data();
    void messagesToComeAtTheEdge();
    void sentMessagesFollowTheServicesAnswer();
    void messagesLeftSendingShowFailedWhenTheStoreOpensAgain_data();
    void messagesLeftSendingShowFailedWhenTheStoreOpensAgain();
    void logoutClosesTheStore();
    void userRecordsAreKeptWithTheMessages();
    void recordsOfOneTeacherStayOutOfTheNext();
    void timesShowInBeijingTime();
    void serviceAddressSettingInstallsTheWebSocketService_data();
    void serviceAddressSettingInstallsTheWebSocketService();
    void portraitsArriveOrAreCutAtTheirCeiling();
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

// A delivery from the service's thread is stored there, then announced on
// the main thread: the screens first, then the receive delegate, message by
// message with what is left of the delivery.
void TestImKit::receivedMessagesAreStoredThenAnnounced()
{
    QTemporaryDir dir;
    ImKit &kit = ImKit::shared();
    QVERIFY(kit.openStore(dir.path()));
    Receiver receiver;
    kit.setReceiveMessageDelegate(&receiver);
    QStringList order;
    connect(&kit, &ImKit::messagesReceived, &receiver, [&](const QList<ImMessage> &messages) {
        order << QStringLiteral("screens:%1").arg(messages.size());
        QCOMPARE(receiver.seen.size(), 0);
    });

    QThread *worker = QThread::create([&kit] {
        kit.receiveMessages({from(QStringLiteral("1"), QStringLiteral("501"), QStringLiteral("a")),
                             from(QStringLiteral("2"), QStringLiteral("502"), QStringLiteral("b")),
                             from(QStringLiteral("3"), QStringLiteral("501"), QStringLiteral("c"))},
                            4);
    });
    worker->start();
    worker->wait();
    delete worker;
    // Stored before the main thread hears of it.
    QCOMPARE(kit.store().totalUnreadCount(), 3);
    QTRY_COMPARE(receiver.seen, (QStringList{QStringLiteral("a/6"), QStringLiteral("b/5"), QStringLiteral("c/4")}));
    QCOMPARE(order, QStringList{QStringLiteral("screens:3")});
    QVERIFY(!receiver.ids.contains(0));

    QCOMPARE(kit.totalUnreadCount(), 3);
    QCOMPARE(kit.getUnreadCount(ImConversationType::Private, QStringLiteral("501")), 2);
    QSignalSpy unread(&kit, &ImKit::unreadCountChanged);
    QVERIFY(kit.clearMessagesUnreadStatus(ImConversationType::Private, QStringLiteral("501")));
    QCOMPARE(unread.size(), 1);
    QCOMPARE(kit.totalUnreadCount(), 1);
    QVERIFY(!kit.clearMessagesUnreadStatus(ImConversationType::Private, QStringLiteral("501")));
}

// The number still to come after a delivery, as the service tells it: one
// that no int holds together with the messages after the first (or one below
// zero) is unreadable and reads as 0, as in a frame; each message then tells
// how many follow it.
void TestImKit::messagesToComeAtTheEdge_data()
{
    QTest::addColumn<int>("messages");
    QTest::addColumn<int>("left");
    QTest::addColumn<QStringList>("heard");
    const int top = std::numeric_limits<int>::max();
    QTest::newRow("the top") << 2 << top - 1
                             << QStringList{QStringLiteral("1/%1").arg(top), QStringLiteral("2/%1").arg(top - 1)};
    QTest::newRow("one past the top") << 2 << top << QStringList{QStringLiteral("1/1"), QStringLiteral("2/0")};
    QTest::newRow("below zero") << 2 << -5 << QStringList{QStringLiteral("1/1"), QStringLiteral("2/0")};
}

void TestImKit::messagesToComeAtTheEdge()
{
    QFETCH(int, messages);
    QFETCH(int, left);
    QTemporaryDir dir;
    ImKit &kit = ImKit::shared();
    QVERIFY(kit.openStore(dir.path()));
    Receiver receiver;
    kit.setReceiveMessageDelegate(&receiver);
    QList<ImMessage> delivery;
    for (int i = 1; i <= messages; ++i)
        delivery << from(QString::number(i), QStringLiteral("501"), QString::number(i));
    kit.receiveMessages(delivery, left);
    QTEST(receiver.seen, "heard");
}

void TestImKit::sentMessagesFollowTheServicesAnswer()
{
    QTemporaryDir dir;
    ImKit &kit = ImKit::shared();
    QVERIFY(kit.openStore(dir.path()));
    auto service = std::make_unique<AnsweringService>();
    AnsweringService *raw = service.get();
    kit.setService(std::move(service));
    kit.connectWithToken(QStringLiteral("t"), nullptr, nullptr, nullptr);
    QTRY_COMPARE(kit.currentUserId(), QStringLiteral("100001"));

    QSignalSpy added(&kit, &ImKit::messageAdded);
    QSignalSpy changed(&kit, &ImKit::messageChanged);
    const ImMessage ok =
        kit.sendTextMessage(ImConversationType::Private, QStringLiteral("501"), QStringLiteral("您好"));
    const ImMessage refused =
        kit.sendTextMessage(ImConversationType::Discussion, QStringLiteral("d5"), QStringLiteral("refuse"));
    QCOMPARE(added.size(), 2);
    QCOMPARE(ok.status, ImSentStatus::Sending);
    QCOMPARE(ok.senderUserId, QStringLiteral("100001"));
    QTRY_COMPARE(changed.size(), 2);
    QCOMPARE(kit.store().message(ok.messageId)->status, ImSentStatus::Sent);
    QCOMPARE(kit.store().message(ok.messageId)->messageUId, QStringLiteral("s%1").arg(ok.messageId));
    QCOMPARE(kit.store().message(refused.messageId)->status, ImSentStatus::Failed);

    // Only PNG or JPEG pictures and AMR voice are sent at all.
    const int before = int(raw->sentMedia.size());
    QCOMPARE(kit.sendImageMessage(1, QStringLiteral("501"), QByteArray("GIF89a")).messageId, 0);
    QCOMPARE(kit.sendVoiceMessage(1, QStringLiteral("501"), QByteArray("ID3")).messageId, 0);
    QCOMPARE(int(raw->sentMedia.size()), before);
    const ImMessage voice = kit.sendVoiceMessage(1, QStringLiteral("501"), QByteArray("#!AMR\n") + char(15 << 3));
    QVERIFY(voice.messageId > 0);
    QVERIFY(QFile::exists(voice.mediaPath));
    QCOMPARE(raw->sentMedia.last(), QByteArray("#!AMR\n") + char(15 << 3));
    // Its answer comes before the test ends, not into the next test's store.
    QTRY_COMPARE(kit.store().message(voice.messageId)->status, ImSentStatus::Sent);

    // Without a service a message fails at once, and stays in the list.
    kit.setService(nullptr);
    const ImMessage lost = kit.sendTextMessage(1, QStringLiteral("501"), QStringLiteral("x"));
    QCOMPARE(kit.store().message(lost.messageId)->status, ImSentStatus::Failed);
}

// A message whose answer never came before the app ended, or before the
// teacher signed out, shows failed (the red mark) once the kit opens its
// store again, as one the service refused does: nothing can answer it any
// more. One the service took stays sent, with the service's id; incoming
// ones stay as they were. Opening the store that is open already (the chat
// token comes again) leaves a message on its way alone.
void TestImKit::messagesLeftSendingShowFailedWhenTheStoreOpensAgain_data()
{
    QTest::addColumn<bool>("newStart"); // else signed out and in again
    QTest::newRow("the app started again") << true;
    QTest::newRow("signed out and in again") << false;
}

void TestImKit::messagesLeftSendingShowFailedWhenTheStoreOpensAgain()
{
    QFETCH(bool, newStart);
    QTemporaryDir dir;
    ImKit &kit = ImKit::shared();
    QVERIFY(kit.openStore(dir.path()));
    kit.setService(std::make_unique<AnsweringService>());
    kit.connectWithToken(QStringLiteral("t"), nullptr, nullptr, nullptr);
    QTRY_COMPARE(kit.currentUserId(), QStringLiteral("100001"));
    const int P = ImConversationType::Private;
    kit.receiveMessages({from(QStringLiteral("1"), QStringLiteral("501"), QStringLiteral("您好"))}, 0);
    QSignalSpy changed(&kit, &ImKit::messageChanged);
    const ImMessage taken = kit.sendTextMessage(P, QStringLiteral("501"), QStringLiteral("收到"));
    kit.sendTextMessage(P, QStringLiteral("501"), QStringLiteral("refuse"));
    const ImMessage unanswered = kit.sendTextMessage(P, QStringLiteral("501"), QStringLiteral("never arrives"));
    QTRY_COMPARE(changed.size(), 2);
    const auto shown = [&kit] {
        QStringList list;
        for (const ImMessage &m : kit.getLatestMessages(P, QStringLiteral("501"), 10))
            list << QStringLiteral("%1 %2").arg(m.content).arg(int(m.status));
        return list;
    };
    const QString sending = QString::number(int(ImSentStatus::Sending));
    const QString sent = QString::number(int(ImSentStatus::Sent));
    const QString failed = QString::number(int(ImSentStatus::Failed));
    const QString received = QString::number(int(ImSentStatus::Received));
    QStringList before{QStringLiteral("您好 ") + received, QStringLiteral("收到 ") + sent,
                       QStringLiteral("refuse ") + failed, QStringLiteral("never arrives ") + sending};
    QCOMPARE(shown(), before);
    QVERIFY(kit.openStore(dir.path()));
    QCOMPARE(shown(), before);

    if (newStart) {
        kit.resetForTesting();
    } else {
        kit.logout();
        QCOMPARE(shown(), QStringList());
    }
    QVERIFY(kit.openStore(dir.path()));
    QStringList after = before;
    after.last() = QStringLiteral("never arrives ") + failed;
    QCOMPARE(shown(), after);
    QCOMPARE(kit.store().message(taken.messageId)->messageUId, QStringLiteral("s%1").arg(taken.messageId));
    // The conversation list shows it failed too.
    const ImMessage latest = kit.getConversationList({P}).value(0).latestMessage;
    QCOMPARE(latest.messageId, unanswered.messageId);
    QCOMPARE(latest.status, ImSentStatus::Failed);
}

// Log-out closes the store: the next user sees nothing of this one's chat,
// and a service delivery meanwhile is not confirmed, so it comes again.
// On a device set to New York, a message sent at 01:30 UTC shows 09:30, as
// every time of the app does (Beijing time), not the device's 20:30.
void TestImKit::timesShowInBeijingTime()
{
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    const qint64 ms = QDateTime(QDate(2026, 12, 14), QTime(1, 30), Qt::UTC).toMSecsSinceEpoch();
    const QString shown = ImTime::messageText(ms, ImTime::now());
    const QString listed = ImTime::listText(ms, ImTime::now());
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
    QVERIFY2(shown.endsWith(QStringLiteral("09:30")), qPrintable(shown));
    QCOMPARE(ImTime::now().offsetFromUtc(), 8 * 3600);
    QVERIFY(!listed.isEmpty());
}

void TestImKit::logoutClosesTheStore()
{
    QTemporaryDir dir;
    ImKit &kit = ImKit::shared();
    auto service = std::make_unique<AnsweringService>();
    kit.setService(std::move(service));
    QVERIFY(kit.openStore(dir.path()));
    kit.receiveMessages({from(QStringLiteral("1"), QStringLiteral("501"), QStringLiteral("a"))}, 0);
    QCOMPARE(kit.getConversationList({1, 2}).size(), 1);

    kit.logout();
    QVERIFY(!kit.isStoreOpen());
    QCOMPARE(kit.getConversationList({1, 2}).size(), 0);
    QCOMPARE(kit.totalUnreadCount(), 0);
    ImServiceListener *listener = kit.service()->listener();
    QVERIFY(!listener->serviceReceived({from(QStringLiteral("2"), QStringLiteral("501"), QStringLiteral("b"))}, 0));

    QVERIFY(kit.openStore(dir.path()));
    QCOMPARE(kit.totalUnreadCount(), 1);
}

// Records handed to the kit stay with its store, the latest for each user:
// a new process on the same folder knows them without asking anyone, and
// another user's store does not get them.
void TestImKit::userRecordsAreKeptWithTheMessages()
{
    QTemporaryDir teacher;
    QTemporaryDir other;
    ImKit &kit = ImKit::shared();
    kit.refreshUserInfoCache({QString(), QStringLiteral("李老师"), QString()}, QStringLiteral("100001"));
    QVERIFY(kit.openStore(teacher.path())); // handed before the store opened: kept too
    kit.refreshUserInfoCache({QString(), QStringLiteral("小明"), QStringLiteral("http://127.0.0.1/a.png")},
                             QStringLiteral("300101"));
    kit.refreshUserInfoCache({QString(), QStringLiteral("王小明"), QStringLiteral("http://127.0.0.1/b.png")},
                             QStringLiteral("300101"));

    kit.resetForTesting();
    Source later;
    kit.setUserInfoDataSource(&later);
    QVERIFY(kit.openStore(teacher.path()));
    const QHash<QString, QPair<QString, QString>> expected{
        {QStringLiteral("100001"), {QStringLiteral("李老师"), QString()}},
        {QStringLiteral("300101"), {QStringLiteral("王小明"), QStringLiteral("http://127.0.0.1/b.png")}}};
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        ImUserInfo info;
        QVERIFY2(kit.cachedUserInfo(it.key(), &info), qPrintable(it.key()));
        QCOMPARE(info.userId, it.key());
        QCOMPARE(info.name, it->first);
        QCOMPARE(info.portraitUri, it->second);
    }
    QStringList names;
    kit.userInfo(QStringLiteral("300101"), [&names](const ImUserInfo &info) { names << info.name; });
    QCOMPARE(names, QStringList{QStringLiteral("王小明")});
    QCOMPARE(later.asked, 0);

    QVERIFY(kit.openStore(other.path()));
    QVERIFY(!kit.cachedUserInfo(QStringLiteral("300101"), nullptr));
    QVERIFY(kit.openStore(teacher.path()));
    QVERIFY(kit.cachedUserInfo(QStringLiteral("300101"), nullptr));
}

// Two teachers in a row on one device. A record handed while no store is
// open goes into the first teacher's store when it opens. What answers her
// requests after she signed out (a record her request was stamped for, a
// data source's late answer, a connection that stands late) never reaches
// the next teacher, in memory or in her store, nor does a record she left
// unstored. What the next teacher's own requests bring before her store
// opens is hers: known at once, kept when her store opens, and known on a
// later start.
void TestImKit::recordsOfOneTeacherStayOutOfTheNext()
{
    QTemporaryDir first;
    QTemporaryDir second;
    ImKit &kit = ImKit::shared();
    LateSource source;
    kit.setUserInfoDataSource(&source);
    auto service = std::make_unique<HeldService>();
    HeldService *held = service.get();
    kit.setService(std::move(service));
    const auto known = [&kit](const QStringList &ids) {
        QStringList found;
        for (const QString &id : ids)
            if (kit.cachedUserInfo(id, nullptr))
                found << id;
        return found;
    };
    const QStringList firsts{QStringLiteral("300101"), QStringLiteral("300102"), QStringLiteral("300103"),
                             QStringLiteral("300104")};
    const QStringList seconds{QStringLiteral("300201"), QStringLiteral("300202"), QStringLiteral("300203")};

    kit.refreshUserInfoCache({QString(), QStringLiteral("小明"), QString()}, QStringLiteral("300101"));
    QVERIFY(kit.openStore(first.path()));
    QVERIFY(kit.cachedUserInfo(QStringLiteral("300101"), nullptr));
    kit.closeStore(); // her store could not stay open
    kit.refreshUserInfoCache({QString(), QStringLiteral("小红"), QString()}, QStringLiteral("300102"));
    // Her requests still on their way when she signs out.
    const quint64 hers = kit.session();
    kit.userInfo(QStringLiteral("300104"), [](const ImUserInfo &) { QFAIL("a late answer reached its caller"); });
    bool connected = false;
    kit.connectWithToken(
        QStringLiteral("hers"), [&connected](const QString &) { connected = true; }, [](int) {}, [] {});
    kit.logout();
    QVERIFY(kit.session() != hers);

    // Their answers come while the next teacher signs in, and her own
    // requests bring records before her store opens.
    kit.refreshUserInfoCache({QString(), QStringLiteral("小刚"), QString()}, QStringLiteral("300103"), hers);
    source.answer(QStringLiteral("300104"), QStringLiteral("小强"));
    held->held.success(QStringLiteral("100001"));
    QCoreApplication::processEvents();
    QVERIFY(!connected);
    QCOMPARE(kit.connectionStatus(), int(ImConnectionStatus::Unconnected));
    kit.refreshUserInfoCache({QString(), QStringLiteral("小丽"), QString()}, QStringLiteral("300201"));
    kit.refreshUserInfoCache({QString(), QStringLiteral("小华"), QString()}, QStringLiteral("300202"), kit.session());
    QStringList answered;
    kit.userInfo(QStringLiteral("300203"), [&answered](const ImUserInfo &info) { answered << info.name; });
    source.answer(QStringLiteral("300203"), QStringLiteral("小芳"));
    QCOMPARE(answered, QStringList{QStringLiteral("小芳")});
    QCOMPARE(known(firsts), QStringList());
    QCOMPARE(known(seconds), seconds);

    QVERIFY(kit.openStore(second.path()));
    QCOMPARE(known(firsts), QStringList());
    QCOMPARE(known(seconds), seconds);
    // The same on a later start: they are in her store.
    kit.resetForTesting();
    QVERIFY(kit.openStore(second.path()));
    QCOMPARE(known(firsts), QStringList());
    QCOMPARE(known(seconds), seconds);
}

void TestImKit::serviceAddressSettingInstallsTheWebSocketService_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("installed"); // the service's address, "" for none
    QTest::newRow("none") << QString() << QString();
    QTest::newRow("web socket") << "ws://127.0.0.1:4567"
                                << "ws://127.0.0.1:4567";
    QTest::newRow("secure web socket") << "wss://im.example.org/chat"
                                       << "wss://im.example.org/chat";
    QTest::newRow("http") << "http://127.0.0.1:4567" << QString();
    QTest::newRow("no host") << "ws:///chat" << QString();
}

void TestImKit::serviceAddressSettingInstallsTheWebSocketService()
{
    QFETCH(QString, address);
    QFETCH(QString, installed);
    AppSettings::instance().imService = address;
    ImKit::shared().initWithAppKey(QStringLiteral("key"));
    AppSettings::instance().imService.clear();
    auto *service = dynamic_cast<ImWebSocketService *>(ImKit::shared().service());
    QCOMPARE(service ? service->url().toString() : QString(), installed);
    // One the app installed itself stays.
    auto own = std::make_unique<AnsweringService>();
    ImKitService *raw = own.get();
    ImKit::shared().setService(std::move(own));
    AppSettings::instance().imService = QStringLiteral("ws://127.0.0.1:1");
    ImKit::shared().initWithAppKey(QStringLiteral("key"));
    AppSettings::instance().imService.clear();
    QCOMPARE(ImKit::shared().service(), raw);
}

// A portrait comes whole and small; a server that never stops sending, in
// many chunks or in one that announces two gigabytes, or whose answer's head
// never ends (kept whole by the network layer), is cut at the ceiling
// (no further than it and what the sockets and the tunnel between them
// hold, the process never holding much more than the ceiling), even while
// the main thread is busy, and no portrait comes of it; one the network layer
// refuses to inflate ends as the refusal comes, not at the transfer time-out.
void TestImKit::portraitsArriveOrAreCutAtTheirCeiling()
{
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");

    TestServer server;
    server.routePath(QStringLiteral("/p/child.png"), TestServer::Action::bytes(png, "image/png"));
    server.routePath(QStringLiteral("/p/endless.png"),
                     TestServer::Action::endlessBody(QByteArray(64 * 1024, 'x'), "image/png"));
    // The chunk asked for four times, at four addresses (a portrait is
    // asked for once): a network layer that reads on while data is waiting
    // stops as soon as it once catches up with the server, which it does in
    // about one call in ten on a quiet machine.
    server.routePath(QStringLiteral("/p/head.png"),
                     TestServer::Action::endlessHead("HTTP/1.1 200 OK\r\nX-Long: ", "a"));
    QStringList hostile{server.baseUrl() + QStringLiteral("/p/endless.png"),
                        server.baseUrl() + QStringLiteral("/p/head.png")};
    for (int i = 0; i < 4; ++i) {
        const QString path = QStringLiteral("/p/chunk%1.png").arg(i);
        server.routePath(path, TestServer::Action::endlessChunk(QByteArray(8 * 1024 * 1024, 'x'), "image/png"));
        hostile.append(server.baseUrl() + path);
    }
    server.routePath(
        QStringLiteral("/p/packed.png"),
        TestServer::Action::bytes(Fixtures::gzipBomb(16), "image/png").withHeader("Content-Encoding", "gzip"));
    ImPortraitCache &cache = ImPortraitCache::shared();
    QSignalSpy ready(&cache, &ImPortraitCache::portraitReady);

    const QString endless = server.baseUrl() + QStringLiteral("/p/endless.png");
    const QString child = server.baseUrl() + QStringLiteral("/p/child.png");
    const QString packed = server.baseUrl() + QStringLiteral("/p/packed.png");
    // Two pairs of sockets: the server's to the tunnel, the tunnel's to the
    // network layer.
    const qint64 bound =
        ImPortraitCache::kMaxBytes + 2 * TestServer::socketBufferBytes() + ReplyTunnel::kHeldPerDirection;
    const qint64 memoryBound = ImPortraitCache::kMaxBytes + 64 * 1024 * 1024;
    for (const QString &url : std::as_const(hostile)) {
        const int asked = int(server.requests().size());
        const int cut = server.endlessBodiesCut();
        const qint64 before = server.endlessBytesSent();
        QVERIFY(ProcessMemory::resetPeak());
        const qint64 baseKb = ProcessMemory::statusKb("VmHWM");
        QVERIFY(cache.portrait(url).isNull());
        // The main thread kept busy while the server streams: the network
        // layer is on its own until the server has put more on the wire
        // than the cache may hold, or for three seconds.
        QVERIFY(server.waitForRequests(asked + 1));
        QElapsedTimer busy;
        busy.start();
        while (server.endlessBytesSent() - before <= bound && busy.elapsed() < 3000)
            QThread::msleep(1);
        // Or until the process has outgrown its bound.
        QTRY_VERIFY(server.endlessBodiesCut() > cut || ProcessMemory::outgrew(baseKb, memoryBound));
        QVERIFY2(!ProcessMemory::outgrew(baseKb, memoryBound),
                 qPrintable(url + QStringLiteral(" grew by %1 MiB").arg(ProcessMemory::peakGrowthBytes(baseKb) >> 20)));
        const qint64 sent = server.endlessBytesSent() - before;
        QVERIFY2(sent <= bound, qPrintable(url + QStringLiteral(" sent %1").arg(sent)));
    }

    QElapsedTimer clock;
    clock.start();
    QVERIFY(cache.portrait(packed).isNull());
    QTRY_VERIFY(cache.findChildren<QNetworkReply *>().isEmpty());
    // Well before its transfer time-out of 15 s, which alone would end it.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));

    QVERIFY(cache.portrait(child).isNull());
    QTRY_COMPARE(ready.count(), 1);
    QCOMPARE(ready.first().first().toString(), child); // and never the endless, the packed or the chunk
    const QImage image = cache.portrait(child);
    QVERIFY(!image.isNull());
    QVERIFY(std::max(image.width(), image.height()) <= ImPortraitCache::kEdge);
    QVERIFY(cache.portrait(endless).isNull()); // asked once, not again
    QCOMPARE(server.count(QStringLiteral("/p/endless.png")), 1);
    QVERIFY(cache.portrait(hostile.last()).isNull());
    QCOMPARE(server.count(QStringLiteral("/p/chunk3.png")), 1);
}

QTEST_GUILESS_MAIN(TestImKit)
#include "tst_imkit.moc"
