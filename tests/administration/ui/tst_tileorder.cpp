// The class's tile grids take a new list from an answer that comes while
// the teacher looks at them: 到园记录 after a status choice, 班级管理 when she
// comes back from a child's page, 看宝宝 when the camera list arrives again.
// The new list puts another item on the tile she aims at. A tap right after
// the tiles moved reaches nothing; one once she has seen them opens the item
// shown there; a press held while the answer comes opens the item she
// pressed, once, whatever she taps right after it. A list that keeps every
// item on its tile shows its news (a name, a badge) at once.
#include "AdministrationFixture.h"
#include "administration/ui/ATChoiceRow.h"
#include "administration/ui/ATCollectionViewCell.h"
#include "administration/ui/ATStatusView.h"
#include "administration/ui/AttendanceViewController.h"
#include "administration/ui/CameraManageCollectionViewCell.h"
#include "administration/ui/CameraManageViewController.h"
#include "administration/ui/MCCollectionViewCell.h"
#include "administration/ui/ManageClassViewController.h"
#include "administration/ui/StuDetailInForViewController.h"
#include "administration/ui/TileGridView.h"
#include "core/ui/PopupShrink.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationBar.h"
#include "support/ui/Pointer.h"

#include <QStyleHints>

using namespace Qt::StringLiterals;
using namespace admin_test;

namespace {

const QString kDay = u"TeacherCommon.action?getAttendClsRecords"_s;
const QString kSingle = u"TeacherCommon.action?setSingleStatus"_s;
const QString kUsers = u"TeacherCommon.action?manegeClsUsers"_s;
const QString kCameras = u"Common.action?getCameraList"_s;
const QString kStream = u"/velmora/camera/"_s;

// How late a slow server answers: later than the hold of what her tap
// before brought (a pop-up going, a screen coming back).
constexpr int kLate = 800;

// The name each grid shows for item `id`, as first listed or as a later
// answer names it.
QString nameOf(const QString &grid, const QString &id, bool later)
{
    return (grid == u"cameras"_s ? u"摄像机"_s : u"孩子"_s) + id + (later ? u"（新）"_s : QString());
}

// The answer that lists the items `ids` in this order, for each grid; a
// later one names them anew and marks every child present.
Action listOf(const QString &grid, const QStringList &ids, const QString &server, bool later)
{
    QJsonArray list;
    for (const QString &id : ids) {
        const QString name = nameOf(grid, id, later);
        if (grid == u"attendance"_s)
            list.append(QJsonObject{{u"userId"_s, id},
                                    {u"userName"_s, name},
                                    {u"thumbPortraitUrl"_s, QString()},
                                    {u"status"_s, later ? u"1"_s : u"0"_s}});
        else if (grid == u"class"_s)
            list.append(QJsonObject{{u"userId"_s, id}, {u"userName"_s, name}, {u"thumbPortraitUrl"_s, QString()}});
        else
            list.append(QJsonObject{{u"cameraId"_s, id},
                                    {u"cameraUrl"_s, server + kStream + id + u".mp4"_s},
                                    {u"clsId"_s, u"0"_s},
                                    {u"schoolId"_s, u"1"_s},
                                    {u"cameraName"_s, name}});
    }
    if (grid == u"attendance"_s)
        return reply(u"0"_s, {{u"attendedCount"_s, int(ids.size())},
                              {u"sum"_s, int(ids.size())},
                              {u"askOffCount"_s, 0},
                              {u"attendClsRecordList"_s, list}});
    if (grid == u"class"_s)
        return reply(u"0"_s, {{u"userList"_s, list}});
    return reply(u"0"_s, {{u"canView"_s, 1}, {u"cameraList"_s, list}});
}

// What each grid shows first, and what the late answer lists: a child
// marked present comes first, a child joins the class, a camera is added.
// Either way the item on the second tile is another one.
QStringList firstList(const QString &grid)
{
    if (grid == u"attendance"_s)
        return {u"501"_s, u"502"_s, u"503"_s, u"504"_s, u"505"_s};
    if (grid == u"class"_s)
        return {u"601"_s, u"602"_s, u"603"_s, u"604"_s, u"605"_s};
    return {u"1"_s, u"2"_s, u"3"_s, u"4"_s};
}
QStringList lateList(const QString &grid)
{
    if (grid == u"attendance"_s)
        return {u"505"_s, u"501"_s, u"502"_s, u"503"_s, u"504"_s};
    if (grid == u"class"_s)
        return {u"606"_s, u"601"_s, u"602"_s, u"603"_s, u"604"_s, u"605"_s};
    return {u"5"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s};
}

} // namespace

class TestTileOrder : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        f = std::make_unique<Fixture>();
        f->server.route(kSingle, reply(u"0"_s));
        // The cameras' streams keep their players waiting.
        for (int id = 1; id <= 5; ++id)
            f->server.routePath(kStream + QString::number(id) + u".mp4"_s,
                                Action::heldUntil(u"streams"_s, Action::status(404)));
    }
    void cleanup()
    {
        // A camera playing is closed with 完成.
        if (auto *player =
                m_screen ? qobject_cast<MoviePlayerViewController *>(m_screen->presentedViewController()) : nullptr) {
            QTRY_VERIFY(!InputGate::isComingIn(player));
            f->tapAt(player->doneButton(), player->doneButton()->rect().center());
            QVERIFY(!m_screen->presentedViewController());
        }
        f->server.release(u"streams"_s);
        m_screen = nullptr;
        f.reset();
    }

    void tapRightAfterTheTilesMovedReachesNothing_data();
    void tapRightAfterTheTilesMovedReachesNothing();
    void pressedTileIsTheOneOpened_data();
    void pressedTileIsTheOneOpened();

private:
    // Opens the grid with its first list.
    void open(const QString &grid);
    // Has the server answer the grid's next load with `answer` and does what
    // brings that load: 到园 for the last child, the last child's page and
    // back, the camera list asked for again.
    void bringLateAnswer(const QString &grid, const Action &answer);
    // Whether the late answer has been taken in.
    bool answered(const QString &grid) const;
    // The items opened from the grid: the status pop-ups, the children's
    // pages, the camera playing.
    QStringList opened(const QString &grid) const;
    // The key of the tile shown at `index`'s place, on screen.
    QString shownAt(int index) const;
    // What the tile at `index` shows: a name, and for attendance whether
    // the child is marked present, as tileText() writes it.
    QString shownText(const QString &grid, int index) const;
    static QString tileText(const QString &grid, const QString &name, bool badge = true);
    QPoint tileInWindow(int index) const;

    std::unique_ptr<Fixture> f;
    BaseViewController *m_screen = nullptr;
    TileGridView *m_grid = nullptr;
};

void TestTileOrder::open(const QString &grid)
{
    const QStringList ids = firstList(grid);
    if (grid == u"attendance"_s) {
        f->server.route(kDay, listOf(grid, ids, f->server.baseUrl(), false));
        auto *screen = new AttendanceViewController;
        m_screen = screen;
        f->nav->pushViewController(screen, false);
        m_grid = screen->CollectionView();
    } else if (grid == u"class"_s) {
        f->server.route(kUsers, listOf(grid, ids, f->server.baseUrl(), false));
        auto *screen = new ManageClassViewController;
        screen->InitMyClass(ClassModel::fromDictionary(Fixture::classDic(u"5"_s, u"大一班"_s)));
        m_screen = screen;
        f->nav->pushViewController(screen, false);
        m_grid = screen->CollectionView();
    } else {
        CamModeList cameras;
        for (const QString &id : ids)
            cameras << CamMode::InitW(id, f->server.baseUrl() + kStream + id + u".mp4"_s, u"0"_s, QString(), u"1"_s,
                                      u"向阳花幼儿园"_s, nameOf(grid, id, false));
        ModifyMode::shareModify().CamArr = cameras;
        auto *screen = new CameraManageViewController;
        m_screen = screen;
        f->nav->pushViewController(screen, false);
        m_grid = screen->collectionView();
    }
    QTRY_COMPARE(shownAt(1), ids.at(1));
}

void TestTileOrder::bringLateAnswer(const QString &grid, const Action &answer)
{
    QWidget *window = f->window.get();
    if (grid == u"attendance"_s) {
        // 到园 for the last child; the day comes again in the new order.
        screen_test::stampedTap(window, tileInWindow(4), QTest::lastMouseTimestamp + 1);
        auto *popup = m_screen->findChild<ATStatusView *>();
        QVERIFY(popup);
        QTableWidget *rows = popup->ATStatusTableView();
        QCOMPARE(static_cast<ATChoiceRow *>(rows->cellWidget(0, 0))->text(), u"到园"_s);
        f->server.route(kDay, answer);
        screen_test::stampedTap(window,
                                rows->viewport()->mapTo(window, rows->visualRect(rows->model()->index(0, 0)).center()),
                                QTest::lastMouseTimestamp + 1);
        QTRY_COMPARE(f->server.count(kSingle), 1);
        QTRY_VERIFY(opened(grid).isEmpty());
    } else if (grid == u"class"_s) {
        // The last child's page, and back: the class is fetched again.
        screen_test::stampedTap(window, tileInWindow(4), QTest::lastMouseTimestamp + 1);
        auto *detail = qobject_cast<StuDetailInForViewController *>(f->nav->topViewController());
        QVERIFY(detail);
        f->server.route(kUsers, answer);
        QTest::mouseClick(f->nav->navigationBar()->leftWidget(), Qt::LeftButton);
        QTRY_COMPARE(f->nav->topViewController(), m_screen);
    } else {
        // The home screen asks for the camera list again (a new sign-in).
        f->server.route(kCameras, answer);
        ModifyMode::shareModify().UpdateCamList(kToken);
    }
}

bool TestTileOrder::answered(const QString &grid) const
{
    const QString path = grid == u"attendance"_s ? kDay : grid == u"class"_s ? kUsers : kCameras;
    return f->server.count(path) == (grid == u"cameras"_s ? 1 : 2) && RequestOperation::running() == 0;
}

QStringList TestTileOrder::opened(const QString &grid) const
{
    QStringList ids;
    if (grid == u"attendance"_s) {
        for (ATStatusView *popup : m_screen->findChildren<ATStatusView *>())
            if (!PopupShrink::isClosing(popup))
                ids << popup->ATUserId();
    } else if (grid == u"class"_s) {
        for (BaseViewController *screen : f->nav->viewControllers())
            if (auto *detail = qobject_cast<StuDetailInForViewController *>(screen))
                ids << detail->SelfMode()->studentId.text();
    } else if (auto *player = qobject_cast<MoviePlayerViewController *>(m_screen->presentedViewController())) {
        ids << player->contentUrl().fileName().section(u'.', 0, 0);
    }
    return ids;
}

QString TestTileOrder::shownAt(int index) const
{
    const QPoint at = m_grid->widget()->mapTo(m_grid->viewport(), m_grid->frameAt(index).center().toPoint());
    for (const RowPlace &place : m_grid->rowPlaces())
        if (place.frame.contains(at))
            return place.key;
    return QString();
}

QPoint TestTileOrder::tileInWindow(int index) const
{
    return m_grid->widget()->mapTo(f->window.get(), m_grid->frameAt(index).center().toPoint());
}

void TestTileOrder::tapRightAfterTheTilesMovedReachesNothing_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<int>("gap"); // from the tiles' move to her press; -1: the interval and a little more
    QTest::addColumn<bool>("opens");
    for (const QString &grid : {u"attendance"_s, u"class"_s, u"cameras"_s}) {
        QTest::addRow("%s, 50 ms", qPrintable(grid)) << grid << 50 << false;
        QTest::addRow("%s, 250 ms", qPrintable(grid)) << grid << 250 << false;
        QTest::addRow("%s, after the interval", qPrintable(grid)) << grid << -1 << true;
    }
}

// The late answer puts another item on the second tile. A tap there right
// after reaches nothing; one once she has seen the tiles opens the item
// shown there.
void TestTileOrder::tapRightAfterTheTilesMovedReachesNothing()
{
    QFETCH(QString, grid);
    QFETCH(int, gap);
    QFETCH(bool, opens);
    open(grid);
    const QStringList late = lateList(grid);
    bringLateAnswer(grid, Action::delayed(kLate, listOf(grid, late, f->server.baseUrl(), true)));
    QTRY_COMPARE(shownAt(1), late.at(1));
    const InputGate::Hold moved = screen_test::lastHold();
    QVERIFY2(moved.what.contains(u"rows moved"_s), qPrintable(moved.what));
    if (gap < 0)
        gap = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
    screen_test::stampedTap(f->window.get(), tileInWindow(1), int(moved.from) + gap);
    if (opens)
        QTRY_COMPARE(opened(grid), QStringList{late.at(1)});
    else
        QCOMPARE(opened(grid), QStringList());
}

void TestTileOrder::pressedTileIsTheOneOpened_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<bool>("moves"); // the answer puts other items on the tiles; else it only names them anew
    QTest::addColumn<int>("again");  // a second tap at the same place, this long after her release; 0: none
    for (const QString &grid : {u"attendance"_s, u"class"_s, u"cameras"_s}) {
        QTest::addRow("%s", qPrintable(grid)) << grid << true << 0;
        QTest::addRow("%s, again 60 ms after", qPrintable(grid)) << grid << true << 60;
        QTest::addRow("%s, again 250 ms after", qPrintable(grid)) << grid << true << 250;
        QTest::addRow("%s, nothing moves", qPrintable(grid)) << grid << false << 0;
    }
}

// She presses the second tile; while her finger is down the late answer
// comes. Her release opens the item she pressed, and a tap right after it
// opens nothing more. The grid takes a new order once her finger is off it;
// what changes on tiles that keep their items (a name, a badge) shows at
// once, under her finger too, and holds nothing.
void TestTileOrder::pressedTileIsTheOneOpened()
{
    QFETCH(QString, grid);
    QFETCH(bool, moves);
    QFETCH(int, again);
    open(grid);
    const QStringList first = firstList(grid);
    const QStringList late = moves ? lateList(grid) : first;
    bringLateAnswer(grid, Action::heldUntil(u"late"_s, listOf(grid, late, f->server.baseUrl(), true)));
    QVERIFY(!answered(grid));
    const QString renamed = tileText(grid, nameOf(grid, first.at(3), true));
    bool let = false;
    InputGate::Hold afterAnswer;
    const int release = screen_test::holdUntil(f->window.get(), tileInWindow(1), QTest::lastMouseTimestamp + 1, [&] {
        if (!let) {
            let = true;
            f->server.release(u"late"_s);
        }
        if (!answered(grid) || (!moves && shownText(grid, 3) != renamed))
            return false;
        afterAnswer = screen_test::lastHold();
        return true;
    });
    QVERIFY2(!afterAnswer.what.contains(u"rows moved"_s), qPrintable(afterAnswer.what));
    if (again > 0)
        screen_test::stampedTap(f->window.get(), tileInWindow(1), release + again);
    QTRY_COMPARE(opened(grid), QStringList{first.at(1)});
    if (grid == u"class"_s) {
        f->nav->popViewController(false);
        QTRY_COMPARE(f->server.count(kUsers), 3);
    }
    QTRY_COMPARE(shownAt(1), late.at(1));
    QCOMPARE(shownText(grid, 1), tileText(grid, nameOf(grid, late.at(1), true)));
    QCOMPARE(opened(grid), grid == u"class"_s ? QStringList() : QStringList{first.at(1)});
}

QString TestTileOrder::shownText(const QString &grid, int index) const
{
    QWidget *tile = m_grid->cellAt(index);
    if (grid == u"attendance"_s) {
        auto *cell = qobject_cast<ATCollectionViewCell *>(tile);
        return cell ? tileText(grid, cell->ATText()->text(), cell->ATStuView()->isVisible()) : QString();
    }
    if (grid == u"class"_s) {
        auto *cell = qobject_cast<MCCollectionViewCell *>(tile);
        return cell ? cell->nameLabel()->text() : QString();
    }
    auto *cell = qobject_cast<CameraManageCollectionViewCell *>(tile);
    return cell ? cell->name()->text() : QString();
}

QString TestTileOrder::tileText(const QString &grid, const QString &name, bool badge)
{
    return grid == u"attendance"_s ? name + (badge ? u" 到园"_s : QString()) : name;
}

QTEST_MAIN(TestTileOrder)
#include "tst_tileorder.moc"
