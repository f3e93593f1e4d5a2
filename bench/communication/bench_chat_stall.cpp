// tc-bench-chat-stall: 1,000 messages arrive while the teacher has the
// conversation list and the conversation open; the longest stall of the
// main thread (the 50 ms budget) and the time to the last message. Anchor:
// the longest stall of the same idle loop.
//   tc-bench-chat-stall [--quick]
#include "../BenchSupport.h"
#include "support/ChatTestService.h"
#include "support/ImTestClient.h"

#include "platform/ImKit.h"
#include "platform/im/ImWebSocketService.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/ImConversationListView.h"
#include "platform/ui/ImConversationView.h"
#include "platform/ui/NavigationController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const int n = quick ? 200 : 1000;

    ChatTestService chat;
    QTemporaryDir dir;
    ImKit &kit = ImKit::shared();
    // The service is set and the store opened before connecting. The kit is shared, so both are
    // undone at the end.
    kit.setService(std::make_unique<ImWebSocketService>(chat.url()));
    kit.openStore(dir.path());
    bool connected = false;
    // Only the success callback is given. If it never fires, connected stays false and the 10 s
    // wait ends the run with 1.
    kit.connectWithToken(
        chat.tokenFor(QStringLiteral("100001")), [&](const QString &) { connected = true; }, nullptr, nullptr);
    if (!QTest::qWaitFor([&] { return connected; }, 10000))
        return 1;

    AppWindow window(QSize(360, 640));
    auto *list = new ImConversationListView;
    list->setDisplayConversationTypes({ImConversationType::Private, ImConversationType::Discussion});
    auto *nav = new NavigationController(list);
    window.setRootViewController(nav);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    // The conversation with 501 is pushed over the list, so both views exist while the messages
    // arrive.
    auto *conversation = new ImConversationView;
    conversation->setTargetId(QStringLiteral("501"));
    nav->pushViewController(conversation, false);

    ImTestClient parent(chat.url());
    if (parent.connectWith(chat.tokenFor(QStringLiteral("501"))) != QLatin1String("success:501"))
        return 1;

    // The longest gap between two turns of the main loop, sampled every 2 ms.
    bench::StallWatch probe(2);
    // The baseline is the same probe over 500 ms of idle loop with nothing arriving.
    probe.start();
    QTest::qWait(500);
    const double idle = probe.stop(false);

    probe.start();
    QElapsedTimer clock;
    clock.start();
    // Every fourth message goes to discussion d5 and the rest go privately to 100001: with n =
    // 1000 that is 250 and 750.
    for (int i = 0; i < n; ++i)
        parent.sendText(i % 4 == 0 ? ImConversationType::Discussion : ImConversationType::Private,
                        i % 4 == 0 ? QStringLiteral("d5") : QStringLiteral("100001"),
                        QStringLiteral("第 %1 条消息").arg(i));
    const bool all = QTest::qWaitFor(
        [&] {
            // Done when d5's unread count plus the private messages held with 501 reach n. This
            // counts each of the parent's messages once, through whichever view of it the kit
            // keeps.
            return kit.getUnreadCount(ImConversationType::Discussion, QStringLiteral("d5")) +
                       kit.getLatestMessages(ImConversationType::Private, QStringLiteral("501"), n).size() >=
                   n;
        },
        60000);
    const double last = clock.nsecsElapsed() / 1e6;
    // The stall window covers both the sending and the arrival, and closes only after the wait
    // ends.
    const double longest = probe.stop(false);
    if (!all)
        return 1;
    // The stall is printed beside the idle baseline; the ratio is 0 if the idle figure was 0.
    std::printf("ROW\tlongest main-thread stall while %d messages arrive (ms, budget 50)\t%.1f\t%.1f\t%.2f\n", n,
                longest, idle, idle > 0 ? longest / idle : 0.0);
    std::printf("ROW\t%d messages sent by a parent, time to the last on screen (ms)\t%.1f\t-\t-\n", n, last);
    kit.closeStore();
    kit.setService(nullptr);
    return 0;
}
