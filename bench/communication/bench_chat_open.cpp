// tc-bench-chat-open: a message store of 10,000 messages; time from making
// the conversation list, and then a conversation of 5,000 of them, to the
// first paint of their rows. Anchor: a plain list that opens the same store
// and shows the same conversations, then the same page of messages. The two
// run in turn, several pairs.
//   tc-bench-chat-open [--quick]
#include "../BenchSupport.h"
#include "platform/ImKit.h"
#include "platform/im/ImMessageListModel.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/ImConversationListView.h"
#include "platform/ui/ImConversationView.h"
#include "platform/ui/ImTableView.h"
#include "platform/ui/NavigationController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>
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

struct Opened
{
    double listMs = -1, chatMs = -1;
};

// A plain list on `window` showing `rows`, from `clock`'s start to its first
// paint; -1 when it never painted.
double plainList(QWidget *window, const QElapsedTimer &clock, const std::function<QStringList()> &rows)
{
    QListView list(window);
    FirstPaint probe(list.viewport());
    probe.clock = clock;
    QStringListModel model(rows());
    list.setModel(&model);
    list.setUniformItemSizes(true);
    list.setGeometry(QRect(QPoint(0, 0), window->size()));
    list.show();
    (void)QTest::qWaitFor([&] { return probe.ms >= 0; }, 10000);
    return probe.ms;
}

// The anchor: the same store opened, its conversations listed, then the
// latest page of one conversation listed.
Opened anchorRun(QWidget *window, const QString &folder)
{
    Opened r;
    QElapsedTimer clock;
    clock.start();
    ImMessageStore store;
    store.open(folder);
    r.listMs = plainList(window, clock, [&] {
        QStringList rows;
        for (const ImConversation &c :
             store.conversations({ImConversationType::Private, ImConversationType::Discussion}))
            rows << c.targetId + QLatin1Char(' ') + c.latestMessage.content;
        return rows;
    });
    clock.restart();
    r.chatMs = plainList(window, clock, [&] {
        QStringList rows;
        for (const ImMessage &m :
             store.latestMessages(ImConversationType::Private, QStringLiteral("p0"), ImMessageListModel::kPage))
            rows << m.content;
        return rows;
    });
    store.close();
    return r;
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
    ImKit &kit = ImKit::shared();
    AppWindow window(QSize(360, 640));
    auto *nav = new NavigationController(new BaseViewController);
    window.setRootViewController(nav);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    const auto oursRun = [&] {
        Opened r;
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
        if (list->conversationListTableView()->model()->rowCount() == 40) {
            r.listMs = listPaint.ms;
            r.chatMs = chatPaint.ms;
        }
        nav->popToRootViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        kit.closeStore();
        return r;
    };

    std::vector<std::pair<double, double>> list, chat;
    for (int i = 0; i < bench::pairsFor(quick); ++i) {
        const auto [o, a] = bench::inTurn(i, oursRun, [&] { return anchorRun(&window, dir.path()); });
        list.emplace_back(o.listMs, a.listMs);
        chat.emplace_back(o.chatMs, a.chatMs);
    }
    const bench::Paired listPair = bench::fromPairs(list), chatPair = bench::fromPairs(chat);
    bench::row(QStringLiteral("conversation list over %1 messages, first paint (ms)").arg(total), listPair);
    bench::row(QStringLiteral("conversation of %1 messages, first paint (ms)").arg(total / 2), chatPair);
    return listPair.ok && chatPair.ok ? 0 : 1;
}
