// The conversation list (家校联系) keeps the newest conversation on top, and
// a parent's message re-orders it while the teacher looks at it. A row she
// aims at is the conversation she saw there: a tap right after the rows
// moved reaches nothing, a press held while a message comes stays with the
// row it pressed, a message that moves nothing keeps her tap, and two
// parents writing by turns never lock her out.
#include "app/ui/HomeScreenFixture.h"
#include "support/ChatTestService.h"
#include "support/ImTestClient.h"

#include "communication/ui/ConversationViewController.h"
#include "platform/im/ImConversationListModel.h"
#include "platform/im/ImWebSocketService.h"
#include "platform/ui/ImTableView.h"
#include "support/ui/Pointer.h"

#include <QStyleHints>

#include <memory>

using namespace home_test;

namespace {

const QString kTeacher = QStringLiteral("100001");

// A parent who writes to the teacher.
struct Parent
{
    Parent(ChatTestService &chat, const QString &id) : id(id), client(std::make_unique<ImTestClient>(chat.url()))
    {
        outcome = client->connectWith(chat.tokenFor(id));
    }
    void write(const QString &text) { client->sendText(ImConversationType::Private, kTeacher, text); }

    QString id;
    std::unique_ptr<ImTestClient> client;
    QString outcome;
};

// The conversations the kit holds, newest first.
QStringList kitOrder()
{
    QStringList ids;
    for (const ImConversation &c :
         ImKit::shared().getConversationList({int(ImConversationType::Private), int(ImConversationType::Discussion)}))
        ids << c.targetId;
    return ids;
}

} // namespace

class TestChatListOrder : public HomeScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setUpCase(); }
    void init();
    void cleanup();

    void rowsMovedByAMessageTakeNoTapBeforeSeen_data();
    void rowsMovedByAMessageTakeNoTapBeforeSeen();
    void aPressedRowIsTheOneOpened_data();
    void aPressedRowIsTheOneOpened();
    void twoParentsByTurnsLetHerIn();

private:
    // Signed in, three parents have written (601 last), the list open:
    // 601, 502, 501 from the top.
    void openListOfThree();
    QString openedTarget() const;
    QPoint rowInWindow(int row) const;
    void waitForOrder(const QStringList &ids);

    std::unique_ptr<ChatTestService> m_chat;
    QList<std::shared_ptr<Parent>> m_parents;
    ChatListViewController *m_list = nullptr;
};

void TestChatListOrder::init()
{
    setUp();
    m_chat = std::make_unique<ChatTestService>();
    QVERIFY(m_chat->isRunning());
    ImKit::shared().setService(std::make_unique<ImWebSocketService>(m_chat->url()));
    m_im = nullptr;
    m_server->route(QStringLiteral("Common.action?getChatToken"),
                    Action::json(QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")},
                                             {QStringLiteral("token"), m_chat->tokenFor(kTeacher)}}));
}

void TestChatListOrder::cleanup()
{
    m_list = nullptr;
    m_parents.clear();
    tearDown();
    m_chat.reset();
}

void TestChatListOrder::openListOfThree()
{
    startApp();
    signIn();
    QTRY_COMPARE(ImKit::shared().connectionStatus(), int(ImConnectionStatus::Connected));
    QTRY_VERIFY(m_vc->classSelectView());
    tapRow(m_vc->classSelectView()->ClassSelectTableView(), s("大一班"));
    QTRY_COMPARE(ModifyMode::shareModify().ChatArr.size(), 1);
    for (const QString &id : {QStringLiteral("501"), QStringLiteral("502"), QStringLiteral("601")}) {
        auto parent = std::make_shared<Parent>(*m_chat, id);
        QCOMPARE(parent->outcome, QStringLiteral("success:") + id);
        parent->write(s("老师好"));
        QTRY_COMPARE(kitOrder().value(0), id);
        m_parents << parent;
    }
    QTest::mouseClick(m_vc->BSCContact(), Qt::LeftButton);
    m_list = qobject_cast<ChatListViewController *>(m_nav->topViewController());
    QVERIFY(m_list);
    waitForOrder({QStringLiteral("601"), QStringLiteral("502"), QStringLiteral("501")});
}

void TestChatListOrder::waitForOrder(const QStringList &ids)
{
    ImConversationListModel *rows = m_list->conversationListModel();
    QTRY_COMPARE(rows->rowCount(), int(ids.size()));
    for (int row = 0; row < ids.size(); ++row)
        QTRY_COMPARE(rows->conversation(row).targetId, ids.at(row));
}

QString TestChatListOrder::openedTarget() const
{
    auto *chat = qobject_cast<ConversationViewController *>(m_nav->topViewController());
    return chat ? chat->targetId() : QString();
}

QPoint TestChatListOrder::rowInWindow(int row) const
{
    ImTableView *table = m_list->conversationListTableView();
    return table->viewport()->mapTo(m_window, table->rowCenter(row));
}

void TestChatListOrder::rowsMovedByAMessageTakeNoTapBeforeSeen_data()
{
    QTest::addColumn<int>("gap"); // from the rows' move to her press; -1: the interval and a little more
    QTest::addColumn<bool>("opens");
    QTest::newRow("150 ms") << 150 << false;
    QTest::newRow("300 ms") << 300 << false;
    QTest::newRow("after the interval") << -1 << true;
}

// 501's parent writes: 501 comes to the top and 601 now lies where 502 was.
// A tap there right after reaches nothing; one once she has seen the rows
// opens the conversation shown there.
void TestChatListOrder::rowsMovedByAMessageTakeNoTapBeforeSeen()
{
    QFETCH(int, gap);
    QFETCH(bool, opens);
    openListOfThree();
    m_parents.at(0)->write(s("王小明今天请假"));
    waitForOrder({QStringLiteral("501"), QStringLiteral("601"), QStringLiteral("502")});
    const InputGate::Hold moved = screen_test::lastHold();
    QVERIFY2(moved.what.contains(QStringLiteral("conversationListTableView")), qPrintable(moved.what));
    if (gap < 0)
        gap = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
    screen_test::stampedTap(m_window, rowInWindow(2), int(moved.from) + gap);
    if (opens) {
        QTRY_COMPARE(openedTarget(), QStringLiteral("502"));
    } else {
        QCoreApplication::processEvents();
        QCOMPARE(m_nav->topViewController(), m_list);
    }
}

void TestChatListOrder::aPressedRowIsTheOneOpened_data()
{
    QTest::addColumn<int>("writer"); // the parent who writes while she presses
    QTest::addColumn<QStringList>("after");
    // 501 comes to the top: every row below moves.
    QTest::newRow("rows re-ordered") << 0
                                     << QStringList{QStringLiteral("501"), QStringLiteral("601"),
                                                    QStringLiteral("502")};
    // 601 writes again: the top row's last line changes, nothing moves.
    QTest::newRow("top row written again")
        << 2 << QStringList{QStringLiteral("601"), QStringLiteral("502"), QStringLiteral("501")};
}

// She presses 502's row; while her finger is down a parent writes. Her
// release opens 502, the row she pressed; the list takes the new order once
// her finger is off it.
void TestChatListOrder::aPressedRowIsTheOneOpened()
{
    QFETCH(int, writer);
    QFETCH(QStringList, after);
    openListOfThree();
    ImConversationListModel *rows = m_list->conversationListModel();
    const QString text = s("第二条消息");
    Parent &parent = *m_parents.at(writer);
    bool written = false;
    screen_test::holdUntil(m_window, rowInWindow(1), QTest::lastMouseTimestamp + 1, [&] {
        if (!written) {
            written = true;
            parent.write(text);
        }
        // Read by the list: the top row's line changes in place at once;
        // the new order waits for her finger.
        return writer == 2 ? rows->index(0).data(ImConversationListModel::SummaryRole) == text : rows->hasWaitingMove();
    });
    QTRY_COMPARE(openedTarget(), QStringLiteral("502"));
    m_nav->popViewController(false);
    waitForOrder(after);
}

// Two parents write by turns; each message re-orders the list. Her first
// tap, right after a move, reaches nothing; her second, made while the
// next message comes, opens the conversation she aimed at.
void TestChatListOrder::twoParentsByTurnsLetHerIn()
{
    openListOfThree();
    ImConversationListModel *rows = m_list->conversationListModel();
    m_parents.at(0)->write(s("一"));
    waitForOrder({QStringLiteral("501"), QStringLiteral("601"), QStringLiteral("502")});
    const InputGate::Hold moved = screen_test::lastHold();
    const int release = screen_test::stampedTap(m_window, rowInWindow(2), int(moved.from) + 150);
    QCoreApplication::processEvents();
    QCOMPARE(m_nav->topViewController(), m_list);
    bool written = false;
    screen_test::holdUntil(m_window, rowInWindow(2), release + 250, [&] {
        if (!written) {
            written = true;
            m_parents.at(2)->write(s("二"));
        }
        return rows->hasWaitingMove();
    });
    QTRY_COMPARE(openedTarget(), QStringLiteral("502"));
    m_nav->popViewController(false);
    waitForOrder({QStringLiteral("601"), QStringLiteral("501"), QStringLiteral("502")});
}

QTEST_MAIN(TestChatListOrder)
#include "tst_chatlistorder.moc"
