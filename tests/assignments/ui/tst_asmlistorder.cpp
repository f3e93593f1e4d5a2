// 我的任务 brought up to date by a late answer while the teacher looks at
// it: an assignment made meanwhile comes in on top and pushes her rows down
// by one. A row she aims at is the assignment she saw there: a tap (or a
// tap on its download button) right after the rows moved reaches nothing, a
// later one reaches the assignment shown there, and a press held while the
// answer comes stays with the assignment pressed. A download that ends
// changes its own row only, and a press on another row is kept.
#include "assignments/PackageFixtures.h"
#include "assignments/QuestionPackage.h"
#include "assignments/ui/AsmListFixture.h"
#include "assignments/ui/TaskViewController.h"
#include "platform/ui/DownloadRingView.h"
#include "platform/ui/RefreshControl.h"
#include "support/ui/Pointer.h"

#include <QStyleHints>

using namespace list_test;
using Action = TestServer::Action;

namespace {

const QJsonArray kShown{assignment(u"a1"_s, u"5"_s), assignment(u"a2"_s, u"5"_s), assignment(u"a3"_s, u"5"_s)};
const QJsonArray kLate{assignment(u"a0"_s, u"5"_s), assignment(u"a1"_s, u"5"_s), assignment(u"a2"_s, u"5"_s),
                       assignment(u"a3"_s, u"5"_s)};

// What the teacher's tap reached: the hub of an assignment ("hub a1"), a
// package download ("download a1"), or nothing ("").
QString reached(Fixture &f)
{
    if (auto *hub = qobject_cast<TaskViewController *>(f.nav->topViewController()))
        return u"hub "_s + hub->tMode()->assignmentId.text();
    if (const auto request = f.server->last(kPackage))
        return u"download "_s + request->queryValue(u"assignmentId"_s);
    return {};
}

// She drags the list down past its top, and lets go: it asks again.
void pullDown(AssignmentListViewController *list)
{
    QWidget *rows = list->AsmListTable()->viewport();
    const QPoint from(rows->width() / 2, 20);
    screen_test::dragAcross(rows, from, from + QPoint(0, 2 * RefreshControl::threshold));
}

} // namespace

class TestAsmListOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ReplyHandlerUi::install(); }

    void rowsMovedByALateListTakeNoTapBeforeSeen_data();
    void rowsMovedByALateListTakeNoTapBeforeSeen();
    void aPressHeldWhileTheListComesStaysWithItsRow_data();
    void aPressHeldWhileTheListComesStaysWithItsRow();
    void aPressHeldWhileADownloadEndsStaysWithItsRow();

private:
    // The list of a1, a2, a3 on screen, their packages unpacked or not; the
    // next answer (to a pull) held until "late" is released.
    AssignmentListViewController *showList(Fixture &f, bool unpacked);
    // Where row `row` shows `control` ("row": its name; "download": its
    // download button), in the window.
    static QPoint placeOf(Fixture &f, AssignmentListViewController *list, int row, const QString &control);
};

AssignmentListViewController *TestAsmListOrder::showList(Fixture &f, bool unpacked)
{
    for (const QString &id : {u"a1"_s, u"a2"_s, u"a3"_s})
        if (unpacked && !QDir().mkpath(QuestionPackage::paths(id).unpacked))
            return nullptr;
    f.server->route(kList, listReply(kShown));
    // Downloads started are kept on their way.
    f.server->route(kPackage, Action::silence());
    AssignmentListViewController *list = f.pushList();
    if (!QTest::qWaitFor([list] { return list->AsmListTable()->numberOfRows() == 3; }, tc_test::kWaitMs))
        return nullptr;
    f.server->route(kList, Action::heldUntil(u"late"_s, listReply(kLate)));
    return list;
}

QPoint TestAsmListOrder::placeOf(Fixture &f, AssignmentListViewController *list, int row, const QString &control)
{
    TaskListTableViewCell *cell = Fixture::cell(list, row);
    QWidget *target = control == u"download"_s ? static_cast<QWidget *>(cell->downloadBtn) : cell->nameLabel;
    return target->mapTo(f.window.get(), target->rect().center());
}

void TestAsmListOrder::rowsMovedByALateListTakeNoTapBeforeSeen_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("gap"); // from the rows' move to her press; -1: the interval and a little more
    QTest::addColumn<QString>("reaches");
    QTest::newRow("row, 60 ms") << u"row"_s << 60 << QString();
    QTest::newRow("row, 250 ms") << u"row"_s << 250 << QString();
    QTest::newRow("row, after the interval") << u"row"_s << -1 << u"hub a1"_s;
    QTest::newRow("download button, 60 ms") << u"download"_s << 60 << QString();
    QTest::newRow("download button, 250 ms") << u"download"_s << 250 << QString();
    QTest::newRow("download button, after the interval") << u"download"_s << -1 << u"download a1"_s;
}

// She looks at a2 in the second row and pulls; the answer comes late with
// a0 on top, and a1 now lies where a2 was.
void TestAsmListOrder::rowsMovedByALateListTakeNoTapBeforeSeen()
{
    QFETCH(QString, control);
    QFETCH(int, gap);
    QFETCH(QString, reaches);
    Fixture f;
    AssignmentListViewController *list = showList(f, control == u"row"_s);
    QVERIFY(list);
    const QPoint aimed = placeOf(f, list, 1, control);
    pullDown(list);
    QTRY_COMPARE(f.server->count(kList), 2);
    f.server->release(u"late"_s);
    QTRY_COMPARE(list->AsmListTable()->numberOfRows(), 4);
    QCOMPARE(list->AsmListArr().at(1)->assignmentId.text(), u"a1"_s);
    const InputGate::Hold moved = screen_test::lastHold();
    QVERIFY2(moved.what.contains(u"AsmListTable"_s), qPrintable(moved.what));

    if (gap < 0)
        gap = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
    screen_test::stampedTap(f.window.get(), aimed, int(moved.from) + gap);
    if (reaches.isEmpty()) {
        QCoreApplication::processEvents();
        QCOMPARE(reached(f), QString());
        QCOMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(list));
    } else {
        QTRY_COMPARE(reached(f), reaches);
    }
}

void TestAsmListOrder::aPressHeldWhileTheListComesStaysWithItsRow_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("reaches");
    QTest::newRow("row") << u"row"_s << u"hub a2"_s;
    QTest::newRow("download button") << u"download"_s << u"download a2"_s;
}

// She presses a2's row (or its download button) as the late answer comes:
// her release reaches a2; the list takes the new order once she has let go.
void TestAsmListOrder::aPressHeldWhileTheListComesStaysWithItsRow()
{
    QFETCH(QString, control);
    QFETCH(QString, reaches);
    Fixture f;
    AssignmentListViewController *list = showList(f, control == u"row"_s);
    QVERIFY(list);
    pullDown(list);
    QTRY_COMPARE(f.server->count(kList), 2);
    QVERIFY(list->refreshControl()->isRefreshing());
    bool released = false;
    screen_test::holdUntil(f.window.get(), placeOf(f, list, 1, control), QTest::lastMouseTimestamp + 1, [&] {
        if (!released) {
            released = true;
            f.server->release(u"late"_s);
        }
        // The answer has come (the pull's indicator stops with it).
        return !list->refreshControl()->isRefreshing();
    });
    QTRY_COMPARE(reached(f), reaches);
    if (control == u"row"_s)
        f.nav->popViewController(false);
    QTRY_COMPARE(list->AsmListTable()->numberOfRows(), 4);
    QCOMPARE(list->AsmListArr().at(1)->assignmentId.text(), u"a1"_s);
}

// The package of the last assignment is on its way; she presses the first
// row's download button as it arrives and is unpacked. The finished row
// shows its arrow at once, and her release starts the download she pressed.
void TestAsmListOrder::aPressHeldWhileADownloadEndsStaysWithItsRow()
{
    Fixture f;
    const QString zip = f.home.filePath(u"served.zip"_s);
    QVERIFY(package_test::writePackage(zip, u"a4"_s));
    QJsonArray shown = kShown;
    shown.prepend(assignment(u"a0"_s, u"5"_s));
    shown.append(assignment(u"a4"_s, u"5"_s));
    f.server->route(kList, listReply(shown));
    f.server->route(kPackage, Action::heldUntil(u"package"_s, Action::file(zip, "application/zip")));
    AssignmentListViewController *list = f.pushList();
    QTRY_COMPARE(list->AsmListTable()->numberOfRows(), 5);
    Fixture::tap(Fixture::cell(list, 4)->downloadBtn);
    QTRY_COMPARE(f.server->count(kPackage), 1);

    bool released = false;
    screen_test::holdUntil(f.window.get(), placeOf(f, list, 0, u"download"_s), QTest::lastMouseTimestamp + 1, [&] {
        if (!released) {
            released = true;
            f.server->release(u"package"_s);
        }
        TaskListTableViewCell *finished = Fixture::cell(list, 4);
        return QuestionPackage::isUnpacked(u"a4"_s) && !finished->downloadIndicator->isVisible() &&
               !finished->downloadBtn->isVisible();
    });
    QTRY_COMPARE(f.server->count(kPackage), 2);
    QCOMPARE(f.server->last(kPackage)->queryValue(u"assignmentId"_s), u"a0"_s);
}

QTEST_MAIN(TestAsmListOrder)
#include "tst_asmlistorder.moc"
