// Rows of the chat screens that move by themselves. The conversation list
// (家校联系) keeps the newest conversation on top, and a parent's message
// re-orders it while the teacher looks at it; an open conversation scrolls
// itself to a parent's newest message. A row she aims at is the one she
// saw there: a tap right after the rows moved reaches nothing, a press held
// while a message comes stays with the row it pressed, a message that
// moves nothing keeps her tap, and two parents writing by turns never lock
// her out.
#include "app/ui/HomeScreenFixture.h"
#include "support/ChatTestService.h"
#include "support/ImTestClient.h"

#include "communication/ui/ConversationViewController.h"
#include "platform/im/ImMessageListModel.h"
#include "platform/ui/ImImagePreviewController.h"
#include "platform/im/ImConversationListModel.h"
#include "platform/im/ImWebSocketService.h"
#include "platform/ui/ImTableView.h"
#include "support/ui/Pointer.h"

#include <QBuffer>
#include <QScrollBar>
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

class TestChatRows : public HomeScreenFixture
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
    void aMessageScrollsTheConversationOnlyUnderNoFinger_data();
    void aMessageScrollsTheConversationOnlyUnderNoFinger();

private:
    // Signed in, three parents have written (601 last), the list open:
    // 601, 502, 501 from the top.
    void openListOfThree();
    QString openedTarget() const;
    // The hold of the rows' move that `write` brings, once the list shows
    // `order`.
    InputGate::Hold moveBy(const std::function<void()> &write, const QStringList &order);
    QPoint rowInWindow(int row) const;
    void waitForOrder(const QStringList &ids);

    std::unique_ptr<ChatTestService> m_chat;
    QList<std::shared_ptr<Parent>> m_parents;
    ChatListViewController *m_list = nullptr;
};

void TestChatRows::init()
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

void TestChatRows::cleanup()
{
    m_list = nullptr;
    m_parents.clear();
    tearDown();
    m_chat.reset();
}

void TestChatRows::openListOfThree()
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

void TestChatRows::waitForOrder(const QStringList &ids)
{
    ImConversationListModel *rows = m_list->conversationListModel();
    QTRY_COMPARE(rows->rowCount(), int(ids.size()));
    for (int row = 0; row < ids.size(); ++row)
        QTRY_COMPARE(rows->conversation(row).targetId, ids.at(row));
}

InputGate::Hold TestChatRows::moveBy(const std::function<void()> &write, const QStringList &order)
{
    const quint64 before = screen_test::lastHold().from;
    write();
    waitForOrder(order);
    const auto moved = [before] {
        const InputGate::Hold hold = screen_test::lastHold();
        return hold.from != before && hold.what.contains(QStringLiteral("conversationListTableView"));
    };
    if (!QTest::qWaitFor(moved, tc_test::kWaitMs))
        QTest::qFail(
            qPrintable(QStringLiteral("no hold for the moved rows; the last: ") + screen_test::lastHold().what),
            __FILE__, __LINE__);
    return screen_test::lastHold();
}

QString TestChatRows::openedTarget() const
{
    auto *chat = qobject_cast<ConversationViewController *>(m_nav->topViewController());
    return chat ? chat->targetId() : QString();
}

QPoint TestChatRows::rowInWindow(int row) const
{
    ImTableView *table = m_list->conversationListTableView();
    return table->viewport()->mapTo(m_window, table->rowCenter(row));
}

void TestChatRows::rowsMovedByAMessageTakeNoTapBeforeSeen_data()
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
void TestChatRows::rowsMovedByAMessageTakeNoTapBeforeSeen()
{
    QFETCH(int, gap);
    QFETCH(bool, opens);
    openListOfThree();
    const InputGate::Hold moved = moveBy([this] { m_parents.at(0)->write(s("王小明今天请假")); },
                                         {QStringLiteral("501"), QStringLiteral("601"), QStringLiteral("502")});
    if (QTest::currentTestFailed())
        return;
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

void TestChatRows::aPressedRowIsTheOneOpened_data()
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
void TestChatRows::aPressedRowIsTheOneOpened()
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
void TestChatRows::twoParentsByTurnsLetHerIn()
{
    openListOfThree();
    ImConversationListModel *rows = m_list->conversationListModel();
    const InputGate::Hold moved = moveBy([this] { m_parents.at(0)->write(s("一")); },
                                         {QStringLiteral("501"), QStringLiteral("601"), QStringLiteral("502")});
    if (QTest::currentTestFailed())
        return;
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

void TestChatRows::aMessageScrollsTheConversationOnlyUnderNoFinger_data()
{
    QTest::addColumn<int>("gap"); // from the rows' move to her press on the picture; 0: pressed before
    QTest::addColumn<bool>("opens");
    QTest::newRow("pressed while the message comes") << 0 << true;
    QTest::newRow("150 ms after the scroll") << 150 << false;
    QTest::newRow("after the interval") << -1 << true;
}

// 501's parent has written a page of messages and a picture, and writes
// again while the teacher reads at the end of the conversation: the rows
// scroll up to the new message. A press held on the picture while it comes
// keeps the rows still and opens the picture; a tap on the picture right
// after the rows scrolled reaches nothing, one a moment later opens it.
void TestChatRows::aMessageScrollsTheConversationOnlyUnderNoFinger()
{
    QFETCH(int, gap);
    QFETCH(bool, opens);
    openListOfThree();
    Parent &parent = *m_parents.at(0);
    for (int i = 1; i <= 12; ++i)
        parent.write(s("第%1条消息").arg(i));
    QImage drawing(90, 60, QImage::Format_RGB32);
    drawing.fill(QColor(200, 60, 40));
    QBuffer png;
    QVERIFY(png.open(QIODevice::WriteOnly) && drawing.save(&png, "PNG"));
    ImMessage picture;
    picture.conversationType = ImConversationType::Private;
    picture.targetId = kTeacher;
    picture.kind = ImMessageKind::Image;
    picture.content = s("[图片]");
    picture.media = png.data();
    parent.client->send(picture);
    parent.write(s("看看这张"));
    QTRY_COMPARE(kitOrder().value(0), QStringLiteral("501"));
    waitForOrder({QStringLiteral("501"), QStringLiteral("601"), QStringLiteral("502")});
    screen_test::tapAt(m_window, rowInWindow(0));
    auto *chat = qobject_cast<ConversationViewController *>(m_nav->topViewController());
    QVERIFY(chat);
    ImMessageListModel *messages = chat->conversationDataRepository();
    ImTableView *list = chat->conversationMessageCollectionView();
    QTRY_COMPARE(messages->rowCount(), 15);
    const int pictureRow = 13;
    QTRY_VERIFY(!messages->message(pictureRow).mediaPath.isEmpty());
    QTRY_VERIFY(list->verticalScrollBar()->maximum() > 0);
    QTRY_COMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    const auto pictureInWindow = [&] { return list->viewport()->mapTo(m_window, list->rowCenter(pictureRow)); };
    const auto previewed = [chat] { return qobject_cast<ImImagePreviewController *>(chat->presentedViewController()); };

    if (gap == 0) {
        bool written = false;
        screen_test::holdUntil(m_window, pictureInWindow(), QTest::lastMouseTimestamp + 1, [&] {
            if (!written) {
                written = true;
                parent.write(s("还有一件事"));
            }
            return messages->rowCount() == 16 && InputGate::hasWaitingChanges(list);
        });
        QTRY_VERIFY(previewed());
        return;
    }
    const quint64 before = screen_test::lastHold().from;
    parent.write(s("还有一件事"));
    QTRY_COMPARE(messages->rowCount(), 16);
    QTRY_VERIFY(screen_test::lastHold().from != before &&
                screen_test::lastHold().what.contains(QStringLiteral("conversationMessageCollectionView")));
    QCOMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    if (gap < 0)
        gap = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
    screen_test::stampedTap(m_window, pictureInWindow(), int(screen_test::lastHold().from) + gap);
    if (opens) {
        QTRY_VERIFY(previewed());
    } else {
        QCoreApplication::processEvents();
        QVERIFY(!previewed());
    }
}

QTEST_MAIN(TestChatRows)
#include "tst_chatrows.moc"
