// tc-bench-chat-open: a message store of 10,000 messages; time from making
// the conversation list, and then a conversation of 5,000 of them, to the
// first paint of their rows. Anchor: a bare Qt window's first paint.
//   tc-bench-chat-open [--quick]
#include "platform/ImKit.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/ImConversationListView.h"
#include "platform/ui/ImConversationView.h"
#include "platform/ui/ImTableView.h"
#include "platform/ui/NavigationController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Notes the first paint of a widget.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && ms < 0)
            ms = clock.nsecsElapsed() / 1e6;
        return false;
    }
    QElapsedTimer clock;
    double ms = -1;
};

void fill(ImMessageStore &store, int total)
{
    QList<ImMessage> batch;
    for (int i = 0; i < total; ++i) {
        ImMessage m;
        m.messageUId = QString::number(i);
        // Half of them in one conversation, the rest over 39 others.
        const int conversation = i % 2 == 0 ? 0 : 1 + (i / 2) % 39;
        m.targetId = m.senderUserId = QStringLiteral("p%1").arg(conversation);
        m.content = QStringLiteral("消息 %1：明天上午九点在操场集合，请家长提前安排好接送。").arg(i);
        m.sentTime = 1'700'000'000'000 + i * 1000LL;
        batch << m;
        if (batch.size() == 500) {
            store.addReceived(batch);
            batch.clear();
        }
    }
    store.addReceived(batch);
}

double bareWindow()
{
    QWidget window;
    window.resize(360, 640);
    FirstPaint probe(&window);
    probe.clock.start();
    window.show();
    (void)QTest::qWaitFor([&] { return probe.ms >= 0; }, 5000); // -1 when it never painted
    return probe.ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const int total = quick ? 1000 : 10000;

    QTemporaryDir dir;
    {
        ImMessageStore store;
        store.open(dir.path());
        fill(store, total);
    }
    const double anchor = bareWindow();
    if (anchor < 0)
        return 1;

    ImKit &kit = ImKit::shared();
    AppWindow window(QSize(360, 640));
    auto *nav = new NavigationController(new BaseViewController);
    window.setRootViewController(nav);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    // The list: the store opens with it, as at sign-in.
    QElapsedTimer listClock;
    listClock.start();
    kit.openStore(dir.path());
    auto *list = new ImConversationListView;
    list->setDisplayConversationTypes({ImConversationType::Private, ImConversationType::Discussion});
    nav->pushViewController(list, false);
    FirstPaint listPaint(list->conversationListTableView()->viewport());
    listPaint.clock = listClock;
    (void)QTest::qWaitFor([&] { return listPaint.ms >= 0; }, 10000); // checked below

    QElapsedTimer chatClock;
    chatClock.start();
    auto *chat = new ImConversationView;
    chat->setTargetId(QStringLiteral("p0"));
    nav->pushViewController(chat, false);
    FirstPaint chatPaint(chat->conversationMessageCollectionView()->viewport());
    chatPaint.clock = chatClock;
    (void)QTest::qWaitFor([&] { return chatPaint.ms >= 0; }, 10000);
    if (listPaint.ms < 0 || chatPaint.ms < 0 || list->conversationListTableView()->model()->rowCount() != 40)
        return 1;

    std::printf("ROW\tconversation list over %d messages, first paint (ms)\t%.1f\t%.1f\t%.2f\n", total, listPaint.ms,
                anchor, listPaint.ms / anchor);
    std::printf("ROW\tconversation of %d messages, first paint (ms)\t%.1f\t%.1f\t%.2f\n", total / 2, chatPaint.ms,
                anchor, chatPaint.ms / anchor);
    kit.closeStore();
    return 0;
}
