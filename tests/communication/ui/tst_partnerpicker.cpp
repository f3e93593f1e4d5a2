// The chat partner picker (学生列表) asks for the class's children each time
// it comes into view, and the answer may list them otherwise than the rows
// she sees (a child joined the class on top). A tap aimed at a row right
// after the rows moved opens nothing; once she has seen them it opens the
// child shown there; a press held while the answer comes opens the child
// she pressed. An answer that keeps every child in its row changes names
// in place and holds no tap.
#include "app/ui/HomeScreenFixture.h"

#include "communication/ui/ChatListViewController.h"
#include "communication/ui/ConversationViewController.h"
#include "communication/ui/TableViewController.h"
#include "communication/ui/TakerTableViewCell.h"
#include "platform/ui/InputGate.h"
#include "support/ui/Pointer.h"

#include <QStyleHints>

using namespace home_test;

namespace {

const QString kPartners = QStringLiteral("TeacherInfo.action?getUsersStudentList");
const QString kLate = QStringLiteral("late");

Action partners(const QList<QPair<QString, QString>> &children)
{
    QJsonArray list;
    for (const auto &[id, name] : children)
        list.append(child(id, name, QStringLiteral("5")));
    return Action::json(
        QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")}, {QStringLiteral("studentList"), list}});
}

const QList<QPair<QString, QString>> kTwo = {{QStringLiteral("501"), s("王小明")},
                                             {QStringLiteral("502"), s("李小红")}};

} // namespace

class TestPartnerPicker : public HomeScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void aTapRightAfterTheRowsMovedOpensNothing_data();
    void aTapRightAfterTheRowsMovedOpensNothing();
    void aPressHeldWhileTheAnswerComesOpensHerChild_data();
    void aPressHeldWhileTheAnswerComesOpensHerChild();

private:
    // Signed in with 大一班 (王小明, 李小红), the picker open over the
    // conversation list; its own request for the children is answered by
    // `late`.
    void openPickerWithLateAnswer(const Action &late);
    QPoint rowInWindow(int row) const;
    QString opened() const;

    QPointer<TableViewController> m_picker;
};

void TestPartnerPicker::openPickerWithLateAnswer(const Action &late)
{
    m_server->route(kPartners, partners(kTwo));
    startApp();
    signIn();
    QTRY_VERIFY(m_vc->classSelectView());
    tapRow(m_vc->classSelectView()->ClassSelectTableView(), s("大一班"));
    QTRY_COMPARE(ModifyMode::shareModify().ChatArr.size(), 2);
    QTRY_VERIFY(m_vc->chatListViewController());
    QTest::mouseClick(m_vc->BSCContact(), Qt::LeftButton);
    auto *list = qobject_cast<ChatListViewController *>(m_nav->topViewController());
    QVERIFY(list);
    m_server->route(kPartners, late);
    const int asked = m_server->count(kPartners);
    QTest::mouseClick(list->navigationItem()->rightBarButton(), Qt::LeftButton);
    m_picker = qobject_cast<TableViewController *>(m_nav->topViewController());
    QVERIFY(m_picker);
    QTRY_COMPARE(m_server->count(kPartners), asked + 1);
    QCOMPARE(m_picker->tableView()->rowCount(), 2);
}

QPoint TestPartnerPicker::rowInWindow(int row) const
{
    QTableWidget *table = m_picker->tableView();
    return table->viewport()->mapTo(m_window, table->visualRect(table->model()->index(row, 0)).center());
}

QString TestPartnerPicker::opened() const
{
    auto *chat = qobject_cast<ConversationViewController *>(m_nav->topViewController());
    return chat ? chat->targetId() : QString();
}

void TestPartnerPicker::aTapRightAfterTheRowsMovedOpensNothing_data()
{
    QTest::addColumn<bool>("moves"); // else the answer only renames 李小红
    QTest::addColumn<int>("gap");    // from the new rows to her press; -1: once she has seen them
    QTest::addColumn<int>("second"); // a second tap, ms after the first one's release; 0: none
    QTest::addColumn<QString>("opens");
    QTest::newRow("moved, 150 ms") << true << 150 << 0 << QString();
    QTest::newRow("moved, 300 ms") << true << 300 << 0 << QString();
    QTest::newRow("moved, once seen") << true << -1 << 0 << QStringLiteral("501");
    QTest::newRow("moved, twice 60 ms apart") << true << 150 << 60 << QString();
    // The second tap comes 440 ms after the rows moved: she has seen them.
    QTest::newRow("moved, twice 250 ms apart") << true << 150 << 250 << QStringLiteral("501");
    QTest::newRow("renamed in place, 150 ms") << false << 150 << 0 << QStringLiteral("502");
}

// She aims at 李小红, the second row. The answer puts 张小华 on top, so
// that 王小明 lies there now.
void TestPartnerPicker::aTapRightAfterTheRowsMovedOpensNothing()
{
    QFETCH(bool, moves);
    QFETCH(int, gap);
    QFETCH(int, second);
    QFETCH(QString, opens);
    const QList<QPair<QString, QString>> late =
        moves ? QList<QPair<QString, QString>>{{QStringLiteral("503"), s("张小华")}, kTwo.at(0), kTwo.at(1)}
              : QList<QPair<QString, QString>>{kTwo.at(0), {QStringLiteral("502"), s("李小红(妈妈)")}};
    // The answer comes once the picker has long been seen.
    openPickerWithLateAnswer(Action::delayed(800, partners(late)));
    const QPoint aim = rowInWindow(1);
    const InputGate::Hold before = screen_test::lastHold();
    const auto nameInRow = [this](int row) {
        auto *cell = qobject_cast<TakerTableViewCell *>(m_picker->tableView()->cellWidget(row, 0));
        return cell ? cell->TaName->text() : QString();
    };
    QTRY_COMPARE(m_picker->tableView()->rowCount(), int(late.size()));
    QTRY_COMPARE(nameInRow(1), late.at(1).second);
    const InputGate::Hold moved = screen_test::lastHold();
    if (moves)
        QVERIFY2(moved.what.contains(QStringLiteral("tableView")), qPrintable(moved.what));
    else // nothing moved: no new hold, and her tap is stamped from the answer's handling
        QCOMPARE(moved.from, before.from);
    const int from = moves ? int(moved.from) : QTest::lastMouseTimestamp;
    if (gap < 0)
        gap = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
    const int release = screen_test::stampedTap(m_window, aim, from + gap);
    if (second > 0 && m_nav->topViewController() == m_picker.data())
        screen_test::stampedTap(m_window, aim, release + second);
    if (opens.isEmpty()) {
        QCoreApplication::processEvents();
        QCOMPARE(m_nav->topViewController(), m_picker.data());
    } else {
        QTRY_COMPARE(opened(), opens);
    }
}

void TestPartnerPicker::aPressHeldWhileTheAnswerComesOpensHerChild_data()
{
    QTest::addColumn<bool>("moves");
    QTest::newRow("rows moved") << true;
    QTest::newRow("renamed in place") << false;
}

// She presses 李小红's row while the answer comes: her release opens
// 李小红's conversation.
void TestPartnerPicker::aPressHeldWhileTheAnswerComesOpensHerChild()
{
    QFETCH(bool, moves);
    const QList<QPair<QString, QString>> late =
        moves ? QList<QPair<QString, QString>>{{QStringLiteral("503"), s("张小华")}, kTwo.at(0), kTwo.at(1)}
              : QList<QPair<QString, QString>>{kTwo.at(0), {QStringLiteral("502"), s("李小红(妈妈)")}};
    openPickerWithLateAnswer(Action::heldUntil(kLate, partners(late)));
    bool released = false;
    screen_test::holdUntil(m_window, rowInWindow(1), QTest::lastMouseTimestamp + 1, [&] {
        // Once her finger rests on the list.
        if (!released && InputGate::isHeldStill(m_picker->tableView())) {
            released = true;
            m_server->release(kLate);
        }
        // The answer has been taken into the shared state.
        return released && ModifyMode::shareModify().ChatArr.size() == late.size() &&
               ModifyMode::shareModify().ChatArr.at(1)->studentName.text() == late.at(1).second;
    });
    QTRY_COMPARE(opened(), QStringLiteral("502"));
}

QTEST_MAIN(TestPartnerPicker)
#include "tst_partnerpicker.moc"
