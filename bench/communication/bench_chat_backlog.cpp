// tc-bench-chat-backlog: 1,000 messages wait for a parent who is offline;
// time from her connecting to the last of them stored on her device, in
// order. Anchor: a bare web socket that only counts the same frames.
//   tc-bench-chat-backlog [--quick]
#include "support/ChatTestService.h"
#include "support/ImTestClient.h"

#include "platform/im/ImMessageStore.h"
#include "platform/im/ImWebSocketService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <atomic>
#include <cstdio>

namespace {

// The parent's side as the kit does it: every delivery kept in a store.
class StoringListener : public ImServiceListener
{
public:
    // The store is held by reference and must outlive the listener, so main declares the store
    // before the listener.
    explicit StoringListener(ImMessageStore &store) : m_store(store) {}
    // The count grows by what addReceived returns rather than by the batch size, so the number
    // main polls follows what the store kept. The count is atomic because main's wait reads it
    // through load().
    bool serviceReceived(const QList<ImMessage> &messages, int) override
    {
        count += int(m_store.addReceived(messages).size());
        return true;
    }
    ImMessageStore &m_store;
    std::atomic<int> count{0};
};

// Returns the milliseconds from opening a raw socket until n message frames have been counted, or
// -1 after 60 s. It signs in as user 502 and acknowledges nothing.
double bareSocket(ChatTestService &chat, int n)
{
    QWebSocket socket;
    int seen = 0;
    QElapsedTimer clock;
    // A frame counts when its compact JSON holds "type":"message". The auth reply and any other
    // frame is skipped.
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [&seen](const QString &frame) {
        if (frame.contains(QLatin1String("\"type\":\"message\"")))
            ++seen;
    });
    // The auth frame with 502's token is the first frame sent after the handshake completes.
    QObject::connect(&socket, &QWebSocket::connected, &socket, [&] {
        socket.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("auth")},
                                      {QStringLiteral("token"), chat.tokenFor(QStringLiteral("502"))}})
                .toJson(QJsonDocument::Compact)));
    });
    // The clock starts before the socket opens, so the handshake and the sign-in fall inside the
    // anchor, just as they do for ours.
    clock.start();
    socket.open(chat.url());
    (void)QTest::qWaitFor([&] { return seen >= n; }, 60000); // checked below
    return seen >= n ? clock.nsecsElapsed() / 1e6 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const int n = quick ? 100 : 1000;

    ChatTestService chat;
    if (!chat.isRunning()) {
        std::fprintf(stderr, "chat service did not start\n");
        return 1;
    }
    {
        // The teacher, user 100001, sends the texts "1" to "n" privately to 502 while 502 is
        // offline. The teacher goes out of scope once every send is confirmed.
        ImTestClient teacher(chat.url());
        if (teacher.connectWith(chat.tokenFor(QStringLiteral("100001"))) != QLatin1String("success:100001"))
            return 1;
        for (int i = 1; i <= n; ++i)
            teacher.sendText(ImConversationType::Private, QStringLiteral("502"), QString::number(i));
        // The wait holds until n sends are confirmed, so the whole backlog is on the service
        // before either side is timed.
        if (!QTest::qWaitFor([&] { return teacher.sent().size() == n; }, 60000))
            return 1;
    }

    // The bare socket confirms nothing, so the messages still wait after it.
    const double anchor = bareSocket(chat, n);

    QTemporaryDir dir;
    ImMessageStore store;
    store.open(dir.path());
    StoringListener listener(store);
    ImWebSocketService service(chat.url());
    service.setListener(&listener);
    QElapsedTimer clock;
    clock.start();
    service.connect(QString(), chat.tokenFor(QStringLiteral("502")), {});
    (void)QTest::qWaitFor([&] { return listener.count.load() >= n; }, 60000); // checked below
    const double ours = clock.nsecsElapsed() / 1e6;
    // Reads back the latest n messages of the conversation with 100001. The check expects oldest
    // first: with n = 1000, index 0 must hold "1" and index 999 must hold "1000".
    const QList<ImMessage> stored = store.latestMessages(1, QStringLiteral("100001"), n);
    bool inOrder = stored.size() == n;
    for (int i = 0; inOrder && i < n; ++i)
        inOrder = stored.at(i).content == QString::number(i + 1);
    // Comparing with n exactly catches both a wait that timed out short and a count that overshot.
    if (listener.count.load() != n || !inOrder) {
        std::fprintf(stderr, "the backlog did not arrive whole and in order\n");
        return 1;
    }
    // The ratio is ours over the anchor, printed as 0 when the anchor failed with -1.
    std::printf("ROW\t%d messages for an offline parent, connect to the last stored (ms)\t%.1f\t%.1f\t%.2f\n", n, ours,
                anchor, anchor > 0 ? ours / anchor : 0.0);
    return 0;
}
