// The hub's grid re-sorted by an answer while the teacher looks at it: the
// hand-in list that comes late after a child was marked, or the one an
// upload brings. A tile she aims at is the child she saw there: a tap right
// after the tiles moved reaches nothing (no child she never saw is opened,
// and so none is stored as marked), a later tap opens the child shown, a
// press held while the answer comes opens the child pressed, and tiles that
// keep their children change under her finger without losing her tap.
#include "HubFixture.h"

#include "assignments/ui/TaskViewController.h"
#include "marking/ui/CommitTaskView.h"
#include "marking/ui/StuTaskInfViewController.h"
#include "platform/ui/NavigationController.h"
#include "support/ui/Pointer.h"

#include <QStyleHints>

using namespace hub_test;

namespace {

const QString kSubmit = u"TeacherAssignment.action?submitAnswerZip"_s;

// The child's status and score in the assignment's children table.
QString stored(const QString &stuId)
{
    for (const auto &row : HubFixture::rows())
        if (row.value(u"stuId"_s) == stuId)
            return row.value(u"statusId"_s) + u"/"_s + row.value(u"score"_s);
    return {};
}

// The children in the grid, in the order it shows them.
QStringList gridOrder(TaskViewController *hub)
{
    QStringList ids;
    for (int row = 0; row < hub->gridModel()->rowCount(); ++row)
        ids << hub->gridModel()->childAt(row)->stuId.text();
    return ids;
}

QPoint tileInWindow(QWidget *window, TaskViewController *hub, int row)
{
    return hub->grid()->viewport()->mapTo(window, hub->grid()->tileRect(row).center());
}

// The child of the marking screen on top, or "".
QString openedChild(HubFixture &f)
{
    auto *marking = qobject_cast<StuTaskInfViewController *>(f.nav->topViewController());
    return marking ? marking->sMode()->stuId.text() : QString();
}

// Child 2 marked on the device ("7", three flowers), its answers filed.
void markedChild()
{
    HubFixture::localRow(u"2"_s, u"7"_s, u"3"_s);
    const QVariantMap item{{u"answerItem"_s, u"答案2"_s},      {u"answerNum"_s, u"1"_s}, {u"answerType"_s, u"1"_s},
                           {u"createTime"_s, u"1700000100"_s}, {u"cycleNum"_s, u"0"_s},  {u"isPiGai"_s, u"0"_s}};
    const QVariantMap answers{{u"2"_s, QVariantList{QVariant(QVariantList{item})}}};
    QVERIFY(PlistFile::write(HubFixture::assignmentFolder() + u"/StuAnswer_88.plist"_s, answers));
    QVERIFY(QDir().mkpath(StringHelper::getStuAsmDictrity(u"88"_s, u"2"_s, u"5"_s)));
}

// Sends child 2 back through the upload chooser; the server takes it when
// the test releases "upload".
void startUpload(TaskViewController *hub)
{
    Fixture::tap(hub->panelButton(TaskViewController::UploadButton));
    auto *chooser = hub->findChild<CommitTaskView *>();
    QVERIFY(chooser);
    QCOMPARE(HubFixture::ids(chooser->DataSource()), QStringList{u"2"_s});
    Fixture::tap(chooser->BtnStartDownLoad());
}

} // namespace

class TestTileOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ReplyHandlerUi::install(); }

    void tilesReSortedByAnAnswerTakeNoTapBeforeSeen_data();
    void tilesReSortedByAnAnswerTakeNoTapBeforeSeen();
    void aPressHeldWhileTheAnswerComesOpensThePressedChild_data();
    void aPressHeldWhileTheAnswerComesOpensThePressedChild();
};

void TestTileOrder::tilesReSortedByAnAnswerTakeNoTapBeforeSeen_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("gap"); // from the tiles' move to her press; -1: the interval and a little more
    QTest::addColumn<QString>("opens");
    // 王子涵 marked and left: the late list sorts him behind the other
    // "5"s, and 李欣怡 comes to lie on his tile.
    QTest::newRow("back from marking, 50 ms") << u"marked"_s << 50 << QString();
    QTest::newRow("back from marking, 150 ms") << u"marked"_s << 150 << QString();
    QTest::newRow("back from marking, 250 ms") << u"marked"_s << 250 << QString();
    QTest::newRow("back from marking, after the interval") << u"marked"_s << -1 << u"2"_s;
    // 李欣怡 sent back while 刘诗琪 handed in: the upload's list puts 刘诗琪
    // first, and 王子涵 on 李欣怡's tile.
    QTest::newRow("after an upload, 200 ms") << u"uploaded"_s << 200 << QString();
    QTest::newRow("after an upload, 250 ms") << u"uploaded"_s << 250 << QString();
    QTest::newRow("after an upload, after the interval") << u"uploaded"_s << -1 << u"1"_s;
}

void TestTileOrder::tilesReSortedByAnAnswerTakeNoTapBeforeSeen()
{
    QFETCH(QString, cause);
    QFETCH(int, gap);
    QFETCH(QString, opens);
    HubFixture f;
    QWidget *window = f.window.get();
    const bool marked = cause == u"marked"_s;
    int aimedAt = 0;
    QStringList after;
    TaskViewController *hub = nullptr;
    QSignalSpy *handled = nullptr;
    std::unique_ptr<QSignalSpy> spy;
    if (marked) {
        const QJsonArray list{handIn(u"1"_s, u"5"_s), handIn(u"2"_s, u"5"_s), handIn(u"3"_s, u"5"_s)};
        for (const QString &id : {u"1"_s, u"2"_s, u"3"_s})
            HubFixture::localRow(id, u"5"_s);
        f.server->route(kHandIn, handInReply(list));
        hub = f.pushHub();
        QCOMPARE(gridOrder(hub), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        // She opens 王子涵 and goes back while the server is slow.
        screen_test::stampedTap(window, tileInWindow(window, hub, 0), QTest::lastMouseTimestamp + 1);
        QTRY_COMPARE(openedChild(f), u"1"_s);
        f.server->route(kHandIn, TestServer::Action::heldUntil(u"late"_s, handInReply(list)));
        auto *marking = qobject_cast<StuTaskInfViewController *>(f.nav->topViewController());
        Fixture::tap(marking->navigationItem()->leftBarButton());
        QTRY_COMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(hub));
        QCOMPARE(stored(u"1"_s), u"7/4"_s);
        QCOMPARE(gridOrder(hub), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        spy = std::make_unique<QSignalSpy>(hub, &TaskViewController::listHandled);
        f.server->release(u"late"_s);
        after = QStringList{u"2"_s, u"3"_s, u"1"_s};
    } else {
        HubFixture::localRow(u"1"_s, u"5"_s);
        markedChild();
        f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"5"_s), handIn(u"2"_s, u"7"_s)}));
        f.server->route(kSubmit, TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}}));
        hub = f.pushHub();
        QCOMPARE(gridOrder(hub), (QStringList{u"1"_s, u"2"_s}));
        f.server->route(kHandIn,
                        handInReply({handIn(u"4"_s, u"4"_s), handIn(u"1"_s, u"5"_s), handIn(u"2"_s, u"8"_s, u"3"_s)}));
        spy = std::make_unique<QSignalSpy>(hub, &TaskViewController::listHandled);
        startUpload(hub);
        aimedAt = 1;
        after = QStringList{u"4"_s, u"1"_s, u"2"_s};
    }
    handled = spy.get();
    QVERIFY(handled->wait(tc_test::kWaitMs));
    QCOMPARE(gridOrder(hub), after);
    const InputGate::Hold moved = screen_test::lastHold();
    QVERIFY2(moved.what.contains(u"studentGrid"_s), qPrintable(moved.what));

    if (gap < 0)
        gap = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
    screen_test::stampedTap(window, tileInWindow(window, hub, aimedAt), int(moved.from) + gap);
    if (opens.isEmpty()) {
        QCoreApplication::processEvents();
        QCOMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(hub));
        // Nobody she did not see is stored as marked.
        QCOMPARE(stored(after.at(aimedAt)), u"5/0"_s);
        return;
    }
    QTRY_COMPARE(openedChild(f), opens);
    auto *marking = qobject_cast<StuTaskInfViewController *>(f.nav->topViewController());
    // The hub's own record: what the marking screen writes, the hub shows.
    QCOMPARE(marking->sMode(), hub->CollectionArr().at(aimedAt));
}

void TestTileOrder::aPressHeldWhileTheAnswerComesOpensThePressedChild_data()
{
    QTest::addColumn<QJsonArray>("list"); // the hand-in list after the upload
    QTest::addColumn<QStringList>("after");
    // 刘诗琪 handed in meanwhile: every tile moves on by one.
    QTest::newRow("tiles re-sorted") << QJsonArray{handIn(u"4"_s, u"4"_s), handIn(u"1"_s, u"5"_s),
                                                   handIn(u"2"_s, u"8"_s, u"3"_s)}
                                     << QStringList{u"4"_s, u"1"_s, u"2"_s};
    // 李欣怡's tile turns green where it is.
    QTest::newRow("nothing moves") << QJsonArray{handIn(u"1"_s, u"5"_s), handIn(u"2"_s, u"8"_s, u"3"_s)}
                                   << QStringList{u"1"_s, u"2"_s};
}

// She presses 李欣怡's tile while the upload of 李欣怡 ends and the list it
// brings comes. Her release opens 李欣怡, the child she pressed; the grid
// takes the new order once her finger is off it, and shows the new state of
// a tile that stays at once.
void TestTileOrder::aPressHeldWhileTheAnswerComesOpensThePressedChild()
{
    QFETCH(QJsonArray, list);
    QFETCH(QStringList, after);
    HubFixture f;
    QWidget *window = f.window.get();
    HubFixture::localRow(u"1"_s, u"5"_s);
    markedChild();
    f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"5"_s), handIn(u"2"_s, u"7"_s)}));
    f.server->route(kSubmit, TestServer::Action::heldUntil(
                                 u"upload"_s, TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}})));
    TaskViewController *hub = f.pushHub();
    QCOMPARE(gridOrder(hub), (QStringList{u"1"_s, u"2"_s}));
    f.server->route(kHandIn, handInReply(list));
    startUpload(hub);
    QTRY_COMPARE(f.server->count(kSubmit), 1);

    QSignalSpy handled(hub, &TaskViewController::listHandled);
    bool released = false;
    QStringList shownWhilePressed;
    HandInList::TileLook::Line pressedTileLine = HandInList::TileLook::Line::None;
    screen_test::holdUntil(window, tileInWindow(window, hub, 1), QTest::lastMouseTimestamp + 1, [&] {
        if (!released) {
            released = true;
            f.server->release(u"upload"_s);
        }
        if (handled.count() == 0)
            return false;
        shownWhilePressed = gridOrder(hub);
        pressedTileLine = hub->gridModel()->lookAt(1).line;
        return true;
    });
    // Under her finger: the tiles as she saw them, the pressed one turned
    // green with its flowers where nothing moves.
    QCOMPARE(shownWhilePressed, (QStringList{u"1"_s, u"2"_s}));
    if (after == shownWhilePressed)
        QCOMPARE(pressedTileLine, HandInList::TileLook::Line::Flowers);
    QTRY_COMPARE(openedChild(f), u"2"_s);
    auto *marking = qobject_cast<StuTaskInfViewController *>(f.nav->topViewController());
    QCOMPARE(marking->sMode()->statusId.text(), u"8"_s);
    QTRY_COMPARE(gridOrder(hub), after);
    Fixture::tap(marking->navigationItem()->leftBarButton());
    QTRY_COMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(hub));
    // Nobody else was stored as marked.
    QCOMPARE(stored(u"1"_s), u"5/0"_s);
}

QTEST_MAIN(TestTileOrder)
#include "tst_tileorder.moc"
