// The attendance screen, its pop-ups and the month page, driven as the
// teacher does against the scripted server.
#include "AdministrationFixture.h"
#include "administration/ui/ATCalendarView.h"
#include "administration/ui/ATChoiceRow.h"
#include "administration/ui/ATChoseStuView.h"
#include "administration/ui/ATCollectionViewCell.h"
#include "administration/ui/ATStatusView.h"
#include "administration/ui/AttendanceViewController.h"
#include "administration/ui/TileGridView.h"
#include "administration/ui/WebViewViewController.h"
#include "core/RequestOperation.h"
#include "core/ui/PopupShrink.h"
#include "platform/Lifetime.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/RefreshControl.h"
#include "support/ui/Pointer.h"

#include "administration/ui/DatePickerView.h"
#include "platform/AppLanguage.h"

#include <QCalendarWidget>
#include <QToolButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QWebEngineView>

using namespace Qt::StringLiterals;
using namespace admin_test;

namespace {

const QString kDay = u"TeacherCommon.action?getAttendClsRecords"_s;
const QString kSingle = u"TeacherCommon.action?setSingleStatus"_s;
const QString kBatch = u"TeacherCommon.action?setBatchStatus"_s;

// Children 501… with the given statuses; counts 2 of 5, 1 on leave.
Action day(const QStringList &statuses = {u"1"_s, u"0"_s, u"3"_s, u"1"_s, u"4"_s}, const QJsonValue &attended = 2,
           const QJsonValue &sum = 5, const QJsonValue &off = 1)
{
    QJsonArray list;
    for (int i = 0; i < statuses.size(); ++i)
        list.append(QJsonObject{{u"userId"_s, QString::number(501 + i)},
                                {u"userName"_s, u"孩子%1"_s.arg(i + 1)},
                                {u"thumbPortraitUrl"_s, QString()},
                                {u"status"_s, statuses.at(i)}});
    return reply(
        u"0"_s,
        {{u"attendedCount"_s, attended}, {u"sum"_s, sum}, {u"askOffCount"_s, off}, {u"attendClsRecordList"_s, list}});
}

QString today()
{
    return QDate::currentDate().toString(u"yyyyMMdd"_s);
}

} // namespace

class TestAttendance : public QObject
{
    Q_OBJECT

private slots:
    // As the app starts: Chinese before the first widget.
    void initTestCase() { QVERIFY(AppLanguage::install()); }
    void init() { makeFixture(QSize(360, 640)); }
    void cleanup() { f.reset(); }

    void showsTodayOfTheSelectedClass()
    {
        f->server.route(kDay, Action::delayed(300, day()));
        AttendanceViewController *screen = open();
        QCOMPARE(screen->ATStatusLabel()->text(), QString());
        QCOMPARE(screen->TimeText()->text(), QDate::currentDate().toString(u"yyyy-MM-dd"_s));
        QVERIFY(f->hud.contains(ProgressHUD::Kind::Status, u"正在刷新"_s));
        QTRY_COMPARE(screen->CollectionView()->count(), 5);
        const auto request = f->server.last(kDay);
        QCOMPARE(queryKeys(*request), (QStringList{u"getAttendClsRecords"_s, u"tokenId"_s, u"classId"_s, u"day"_s}));
        QCOMPARE(request->queryValue(u"tokenId"_s), kToken);
        QCOMPARE(request->queryValue(u"classId"_s), u"5"_s);
        QCOMPARE(request->queryValue(u"day"_s), today());
        QCOMPARE(screen->ATStatusLabel()->text(), u"已到/总数:2/5    请假:1"_s);
        QCOMPARE(screen->ATClassLabel()->text(), u"大一班"_s);

        // Badges by status; none for a status outside 1–3.
        const QStringList badges{u"Pic_daoyuan.png"_s, QString(), u"Pic_qingjia.png"_s, u"Pic_daoyuan.png"_s,
                                 QString()};
        for (int i = 0; i < 5; ++i) {
            auto *cell = static_cast<ATCollectionViewCell *>(screen->CollectionView()->cellAt(i));
            QCOMPARE(cell->ATStuView()->isVisible(), !badges.at(i).isEmpty());
            if (!badges.at(i).isEmpty())
                QCOMPARE(cell->ATStuView()->property("imageName").toString(), badges.at(i));
            QCOMPARE(cell->ATImgView()->property("imageName").toString(), u"Pic_yellowman.png"_s);
        }
        QCOMPARE(screen->CollectionView()->cellAt(4)->geometry(), QRect(5, 87, 72, 72));
    }

    void countsAsTheReplyGivesThem_data()
    {
        QTest::addColumn<Action>("answer");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<QString>("error");
        QTest::newRow("texts") << day({}, u"2"_s, u"5"_s, u"1"_s) << u"已到/总数:2/5    请假:1"_s << QString();
        QTest::newRow("a missing count") << reply(u"0"_s, {{u"sum"_s, 0}}) << u"已到/总数:-/0    请假:-"_s << QString();
        QTest::newRow("a day after today")
            << reply(u"10002"_s) << u"已到/总数:-/-    请假:-"_s << u"不能选择晚于今天的日期"_s;
    }
    void countsAsTheReplyGivesThem()
    {
        QFETCH(Action, answer);
        QFETCH(QString, counts);
        QFETCH(QString, error);
        f->server.route(kDay, answer);
        AttendanceViewController *screen = open();
        QTRY_COMPARE(screen->ATStatusLabel()->text(), counts);
        QCOMPARE(screen->CollectionView()->count(), 0);
        if (!error.isEmpty())
            QTRY_VERIFY(f->hud.contains(ProgressHUD::Kind::Error, error));
    }

    // A tile's pop-up sets that child's status, then the day is reloaded.
    void tileSetsOneChild()
    {
        AttendanceViewController *screen = open();
        QTRY_COMPARE(screen->CollectionView()->count(), 5);
        ATStatusView *popup = tapTile(screen, 1);
        QCOMPARE(popup->ATStatusTableView()->rowCount(), 3);
        for (int row = 0; row < 3; ++row)
            QVERIFY(!static_cast<ATChoiceRow *>(popup->ATStatusTableView()->cellWidget(row, 0))->isTicked());
        f->tapRow(popup->ATStatusTableView(), 2); // 请假
        QTRY_COMPARE(f->server.count(kSingle), 1);
        const auto request = f->server.last(kSingle);
        QCOMPARE(queryKeys(*request),
                 (QStringList{u"setSingleStatus"_s, u"tokenId"_s, u"day"_s, u"classId"_s, u"userId"_s, u"status"_s}));
        QCOMPARE(request->queryValue(u"day"_s), today());
        QCOMPARE(request->queryValue(u"classId"_s), u"5"_s);
        QCOMPARE(request->queryValue(u"userId"_s), u"502"_s);
        QCOMPARE(request->queryValue(u"status"_s), u"3"_s);
        QTRY_COMPARE(f->server.count(kDay), 2);
        QTRY_VERIFY(!screen->findChild<ATStatusView *>());
    }

    // A double tap on a tile of the second row: the second tap lands where
    // the pop-up that the first one opened shows 未到. It marks no child and
    // leaves the pop-up open; 未到 tapped once she has seen it marks one.
    void doubleTapOnATileOnlyOpensThePopup_data()
    {
        QTest::addColumn<int>("gap");
        QTest::newRow("60 ms apart") << 60;
        QTest::newRow("250 ms apart") << 250;
    }
    void doubleTapOnATileOnlyOpensThePopup()
    {
        QFETCH(int, gap);
        f->server.route(kDay, day({u"1"_s, u"0"_s, u"3"_s, u"1"_s, u"4"_s, u"0"_s, u"1"_s}, 3, 7, 1));
        AttendanceViewController *screen = open();
        TileGridView *grid = screen->CollectionView();
        QTRY_COMPARE(grid->count(), 7);
        QWidget *window = f->window.get();
        const int tile = 5; // the second of the second row
        QVERIFY(grid->frameAt(tile).top() > grid->frameAt(0).bottom());
        const QPoint point = grid->widget()->mapTo(window, grid->frameAt(tile).center().toPoint());
        screen_test::quickTaps(window, {point, point}, gap);

        // Nothing chosen, nothing sent: the pop-up stays, open.
        QCOMPARE(RequestOperation::running(), 0);
        const QList<ATStatusView *> popups = screen->findChildren<ATStatusView *>();
        QCOMPARE(popups.size(), 1);
        QTableWidget *rows = popups.first()->ATStatusTableView();
        for (int i = 0; i < rows->rowCount(); ++i)
            QVERIFY(!static_cast<ATChoiceRow *>(rows->cellWidget(i, 0))->isTicked());
        QVERIFY(!static_cast<ATCollectionViewCell *>(grid->cellAt(tile))->ATStuView()->isVisible());
        // Where the second tap landed: the pop-up's 未到.
        QVERIFY(screen_test::landsOn(window, point, rows));
        const int row = rows->rowAt(rows->viewport()->mapFrom(window, point).y());
        QCOMPARE(static_cast<ATChoiceRow *>(rows->cellWidget(row, 0))->text(), u"未到"_s);

        // A tap once she has seen it, at the same place.
        screen_test::stampedTap(window, point, QTest::lastMouseTimestamp + 50);
        QTRY_COMPARE(f->server.count(kDay), 2); // reloaded after the mark
        QTRY_COMPARE(RequestOperation::running(), 0);
        QCOMPARE(f->server.count(kSingle), 1);
        QCOMPARE(f->server.last(kSingle)->queryValue(u"userId"_s), u"506"_s);
        QCOMPARE(f->server.last(kSingle)->queryValue(u"status"_s), u"2"_s);
    }

    // A tile tapped, then 到园 tapped again and again, 300 ms from each
    // release to the next press, as she does when nothing seems to happen:
    // the tap right after the pop-up came is kept off, the next one gets
    // through and marks the child once.
    void steadyTapsOnAChoiceGetThrough()
    {
        AttendanceViewController *screen = open();
        TileGridView *grid = screen->CollectionView();
        QTRY_COMPARE(grid->count(), 5);
        QWidget *window = f->window.get();
        const QPoint tile = grid->widget()->mapTo(window, grid->frameAt(1).center().toPoint());
        int release = screen_test::stampedTap(window, tile, QTest::lastMouseTimestamp + 1);
        const QList<ATStatusView *> popups = screen->findChildren<ATStatusView *>();
        QCOMPARE(popups.size(), 1);
        QPointer<ATStatusView> popup = popups.first();
        QTableWidget *rows = popup->ATStatusTableView();
        QCOMPARE(static_cast<ATChoiceRow *>(rows->cellWidget(0, 0))->text(), u"到园"_s);
        const QPoint choice = rows->viewport()->mapTo(window, rows->visualRect(rows->model()->index(0, 0)).center());

        // She stops once the pop-up goes.
        int taps = 1;
        while (taps < 5 && popup && !PopupShrink::isClosing(popup)) {
            release = screen_test::stampedTap(window, choice, release + 300);
            ++taps;
        }
        QCOMPARE(taps, 3);
        QTRY_COMPARE(f->server.count(kSingle), 1);
        QCOMPARE(f->server.last(kSingle)->queryValue(u"userId"_s), u"502"_s);
        QCOMPARE(f->server.last(kSingle)->queryValue(u"status"_s), u"1"_s);
        QTRY_VERIFY(!screen->findChild<ATStatusView *>());
        QTRY_COMPARE(RequestOperation::running(), 0);
        QCOMPARE(f->server.count(kSingle), 1);
    }

    // A choice in the status pop-up, then the next tile 450 ms after the
    // pop-up began to go (her release, once the app has handled it): the
    // pop-up that shrank away held the grid from when it began to go, not
    // again once it had gone, so the tile opens its own pop-up. Phone and pad.
    void nextTileSoonAfterAChoice_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("phone") << QSize(360, 640);
        QTest::newRow("pad") << QSize(768, 1024);
    }
    void nextTileSoonAfterAChoice()
    {
        QFETCH(QSize, size);
        if (f->window->size() != size)
            makeFixture(size);
        // The pop-up shrinks away over its 0.2 s, as she sees it.
        Dispatch::setDelayScale(1.0);
        AttendanceViewController *screen = open();
        TileGridView *grid = screen->CollectionView();
        QTRY_COMPARE(grid->count(), 5);
        QWidget *window = f->window.get();
        const auto tile = [&](int index) {
            return grid->widget()->mapTo(window, grid->frameAt(index).center().toPoint());
        };
        screen_test::stampedTap(window, tile(0), QTest::lastMouseTimestamp + 1);
        QPointer<ATStatusView> popup = screen->findChild<ATStatusView *>();
        QVERIFY(popup);
        QTableWidget *rows = popup->ATStatusTableView();
        QCOMPARE(static_cast<ATChoiceRow *>(rows->cellWidget(0, 0))->text(), u"到园"_s);
        const QPoint choice = rows->viewport()->mapTo(window, rows->visualRect(rows->model()->index(0, 0)).center());
        const int chosen = screen_test::stampedTap(window, choice, QTest::lastMouseTimestamp + 1);
        QVERIFY(PopupShrink::isClosing(popup));
        // It began to go once the app had handled her choice: on an idle
        // machine within a few ms of her release, on a busy one later.
        const InputGate::Hold going = screen_test::lastHold();
        QVERIFY2(going.what.contains(u"going away"_s), qPrintable(going.what));
        QVERIFY(int(going.from) >= chosen);
        // Gone, its child marked and the day shown again.
        QTRY_VERIFY(!popup || !popup->isVisible());
        QTRY_COMPARE(f->server.count(kDay), 2);
        QTRY_COMPARE(RequestOperation::running(), 0);
        QCOMPARE(f->server.last(kSingle)->queryValue(u"userId"_s), u"501"_s);

        screen_test::stampedTap(window, tile(3), int(going.from) + 450);
        const QList<ATStatusView *> popups = screen->findChildren<ATStatusView *>();
        QCOMPARE(popups.size(), 1);
        QCOMPARE(popups.first()->ATUserId(), u"504"_s);
    }

    void oneChildAnswers_data()
    {
        QTest::addColumn<Action>("answer");
        QTest::addColumn<int>("loads");
        QTest::addColumn<bool>("alert");
        QTest::newRow("refused, still reloaded") << reply(u"1"_s) << 2 << false;
        QTest::newRow("no body") << Action::bytes(QByteArray()) << 1 << false;
        QTest::newRow("transport failure") << Action::status(500) << 1 << true;
    }
    void oneChildAnswers()
    {
        QFETCH(Action, answer);
        QFETCH(int, loads);
        QFETCH(bool, alert);
        f->server.route(kSingle, answer);
        AttendanceViewController *screen = open();
        QTRY_COMPARE(screen->CollectionView()->count(), 5);
        f->tapRow(tapTile(screen, 0)->ATStatusTableView(), 1);
        QTRY_COMPARE(f->server.count(kSingle), 1);
        if (alert) {
            QTRY_VERIFY(openAlert(u"请求失败了"_s));
            QCOMPARE(openAlert(u"请求失败了"_s)->title(), u"请求"_s);
        }
        // Every answer handled, and any reload it started answered too.
        QTRY_COMPARE(RequestOperation::running(), 0);
        QCOMPARE(f->server.count(kDay), loads);
    }

    // The pop-up answers for the child it was opened on: if a reload
    // dropped that child meanwhile, the choice sends nothing.
    void choiceForAChildNoLongerListed()
    {
        AttendanceViewController *screen = open();
        QTRY_COMPARE(screen->CollectionView()->count(), 5);
        ATStatusView *popup = tapTile(screen, 4);
        f->server.route(kDay, day({u"1"_s, u"1"_s}));
        screen->RefreshPanel();
        QTRY_COMPARE(screen->ATStInfo().size(), 2);
        f->tapRow(popup->ATStatusTableView(), 0);
        QTest::qWait(100);
        QCOMPARE(f->server.count(kSingle), 0);
    }

    // The batch chooser: "t<row>" ticks a row, "all" is 全选/反选, then a
    // status button (or 取消).
    void batch_data()
    {
        QTest::addColumn<QStringList>("ops");
        QTest::addColumn<QString>("userIds"); // empty: no request
        QTest::addColumn<QString>("status");
        QTest::newRow("tick child 2, all, 未到")
            << QStringList{u"t1"_s, u"all"_s, u"未到"_s} << u"501,502,503,504,505"_s << u"2"_s;
        QTest::newRow("all, untick one, invert, 到园")
            << QStringList{u"all"_s, u"t2"_s, u"all"_s, u"到园"_s} << u"503"_s << u"1"_s;
        QTest::newRow("in the order ticked") << QStringList{u"t3"_s, u"t0"_s, u"请假"_s} << u"504,501"_s << u"3"_s;
        QTest::newRow("nothing ticked") << QStringList{u"请假"_s} << QString() << QString();
        QTest::newRow("取消") << QStringList{u"t0"_s, u"取消"_s} << QString() << QString();
    }
    void batch()
    {
        QFETCH(QStringList, ops);
        QFETCH(QString, userIds);
        QFETCH(QString, status);
        AttendanceViewController *screen = open();
        QTRY_COMPARE(screen->CollectionView()->count(), 5);
        ATChoseStuView *chooser = openBatch(screen);
        const QHash<QString, int> buttons{{u"到园"_s, ATChoseStuView::DaoYuanTag},
                                          {u"未到"_s, ATChoseStuView::WeiDaoTag},
                                          {u"请假"_s, ATChoseStuView::QingJiaTag},
                                          {u"all"_s, ATChoseStuView::AllTag},
                                          {u"取消"_s, ATChoseStuView::CancelTag}};
        for (const QString &op : ops) {
            if (op.startsWith(u't'))
                f->tapRow(chooser->ATStuTableView(), op.mid(1).toInt());
            else
                f->tap(chooser->button(buttons.value(op)));
        }
        QTRY_VERIFY(!screen->findChild<ATChoseStuView *>());
        if (userIds.isEmpty()) {
            QTest::qWait(100);
            QCOMPARE(f->server.count(kBatch), 0);
            QVERIFY(AlertView::openAlerts().isEmpty());
            return;
        }
        QTRY_COMPARE(f->server.count(kBatch), 1);
        const auto request = f->server.last(kBatch);
        QCOMPARE(queryKeys(*request),
                 (QStringList{u"setBatchStatus"_s, u"tokenId"_s, u"day"_s, u"classId"_s, u"userIds"_s, u"status"_s}));
        QVERIFY(request->rawQuery.contains(u"&userIds="_s + userIds + u'&'));
        QCOMPARE(request->queryValue(u"status"_s), status);
        QCOMPARE(request->queryValue(u"day"_s), today());
        QTRY_COMPARE(f->server.count(kDay), 2);
    }

    void batchLabelsAndFreshTicks()
    {
        AttendanceViewController *screen = open();
        QTRY_COMPARE(screen->CollectionView()->count(), 5);
        ATChoseStuView *chooser = openBatch(screen);
        QCOMPARE(chooser->BtnAllText()->text(), u"全选"_s);
        f->tap(chooser->button(ATChoseStuView::AllTag));
        QCOMPARE(chooser->BtnAllText()->text(), u"反选"_s);
        f->tap(chooser->button(ATChoseStuView::AllTag));
        QCOMPARE(chooser->BtnAllText()->text(), u"全选"_s);
        f->tapRow(chooser->ATStuTableView(), 1);
        f->tapAt(chooser->dimmingControl(), QPoint(3, 3));
        QTRY_VERIFY(!screen->findChild<ATChoseStuView *>());
        // Opened again, nothing is ticked.
        chooser = openBatch(screen);
        for (int row = 0; row < 5; ++row)
            QVERIFY(!static_cast<ATChoiceRow *>(chooser->ATStuTableView()->cellWidget(row, 0))->isTicked());
        QVERIFY(chooser->ATSelectedSource().isEmpty());
    }

    void batchAnswers_data()
    {
        QTest::addColumn<Action>("answer");
        QTest::addColumn<int>("loads");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("alert");
        QTest::newRow("done") << reply(u"0"_s) << 2 << QString() << QString();
        QTest::newRow("refused") << reply(u"1"_s) << 1 << u"通知失败"_s << QString();
        // Only "1" is a refusal: another code, no code or an empty answer say nothing.
        QTest::newRow("another code") << reply(u"10002"_s) << 1 << QString() << QString();
        QTest::newRow("no code") << Action::json(QByteArray("{}")) << 1 << QString() << QString();
        QTest::newRow("empty answer") << Action::bytes(QByteArray(), "application/json") << 1 << QString() << QString();
        QTest::newRow("signed in elsewhere")
            << reply(u"10005"_s) << 1 << QString() << u"您的账号在其他终端登录,您已下线,是否重新登录！"_s;
        QTest::newRow("transport failure") << Action::status(503) << 1 << QString() << u"请求失败了"_s;
    }
    void batchAnswers()
    {
        QFETCH(Action, answer);
        QFETCH(int, loads);
        QFETCH(QString, error);
        QFETCH(QString, alert);
        f->server.route(kBatch, answer);
        AttendanceViewController *screen = open();
        QTRY_COMPARE(screen->CollectionView()->count(), 5);
        ATChoseStuView *chooser = openBatch(screen);
        f->tapRow(chooser->ATStuTableView(), 0);
        f->tap(chooser->button(ATChoseStuView::DaoYuanTag));
        QTRY_COMPARE(f->server.count(kBatch), 1);
        if (!error.isEmpty())
            QTRY_VERIFY(f->hud.contains(ProgressHUD::Kind::Error, error));
        if (!alert.isEmpty())
            QTRY_VERIFY(openAlert(alert));
        // Every answer handled, and any reload it started answered too.
        QTRY_COMPARE(RequestOperation::running(), 0);
        QCOMPARE(f->server.count(kDay), loads);
        QVERIFY(!f->hud.contains(ProgressHUD::Kind::Error, u"通知失败"_s) || !error.isEmpty());
    }

    // The calendar: a day after today is refused without a request; an
    // earlier day is loaded; the dimmed area closes it with nothing sent.
    void calendar()
    {
        AttendanceViewController *screen = open();
        QTRY_COMPARE(screen->CollectionView()->count(), 5);
        const QDate todayDate = QDate::currentDate();

        chooseInCalendar(screen, Qt::Key_Right);
        QTRY_VERIFY(openAlert(u"请求的信息不能晚于当天的时间"_s));
        QCOMPARE(openAlert(u"请求的信息不能晚于当天的时间"_s)->title(), QString());
        openAlert(u"请求的信息不能晚于当天的时间"_s)->clickButton(u"OK"_s);
        QTest::qWait(50);
        QCOMPARE(f->server.count(kDay), 1);
        QCOMPARE(screen->ATDay(), today());

        chooseInCalendar(screen, Qt::Key_Left);
        QTRY_COMPARE(f->server.count(kDay), 2);
        QCOMPARE(f->server.last(kDay)->queryValue(u"day"_s), todayDate.addDays(-1).toString(u"yyyyMMdd"_s));
        QCOMPARE(screen->TimeText()->text(), todayDate.addDays(-1).toString(u"yyyy-MM-dd"_s));

        f->tap(screen->TimeBtn());
        auto *overlay = screen->findChild<ATCalendarView *>();
        QVERIFY(overlay);
        f->tapAt(overlay->dimmingControl(), QPoint(3, 3));
        QTRY_VERIFY(!screen->findChild<ATCalendarView *>());
        QCOMPARE(f->server.count(kDay), 2);
    }

    // "按月查看" lies under the two labels' right ends and still takes the
    // tap; coming back from the month page shows today again.
    void monthPageAndBack()
    {
        AttendanceViewController *screen = open();
        QTRY_COMPARE(screen->CollectionView()->count(), 5);
        chooseInCalendar(screen, Qt::Key_Left);
        QTRY_COMPARE(f->server.count(kDay), 2);

        QPushButton *month = screen->monthButton();
        QVERIFY(screen->ATClassLabel()->geometry().intersects(month->geometry()));
        f->tapAt(month, QPoint(10, 4));
        auto *page = qobject_cast<WebViewViewController *>(f->nav->topViewController());
        QVERIFY(page);
        QCOMPARE(page->navigationItem()->title(), u"按月查看"_s);
        QCOMPARE(page->url().toString(), f->server.baseUrl() + u"//velmora/vlmasterattend?tokenId="_s + kToken);
        QTRY_VERIFY_WITH_TIMEOUT(f->server.count(u"//velmora/vlmasterattend"_s) == 1, 20000);

        QTest::mouseClick(f->nav->navigationBar()->leftWidget(), Qt::LeftButton);
        QTRY_COMPARE(f->nav->topViewController(), screen);
        QTRY_COMPARE(f->server.count(kDay), 3);
        QCOMPARE(f->server.last(kDay)->queryValue(u"day"_s), today());
        QCOMPARE(screen->TimeText()->text(), QDate::currentDate().toString(u"yyyy-MM-dd"_s));

        // The back button goes straight home.
        QTest::mouseClick(f->nav->navigationBar()->leftWidget(), Qt::LeftButton);
        QCOMPARE(f->stackTitles(), QStringList{u"home"_s});
    }

    // An answer for a day the teacher has left comes too late to be shown:
    // the screen keeps the day it shows.
    void lateAnswerForALeftDay()
    {
        AttendanceViewController *screen = open();
        QTRY_COMPARE(screen->CollectionView()->count(), 5);
        // Yesterday's answer comes once today's is shown.
        f->server.route(kDay, Action::heldUntil(u"yesterday"_s, day({u"2"_s, u"2"_s}, 0, 2, 0)));
        chooseInCalendar(screen, Qt::Key_Left);
        QTRY_COMPARE(f->server.count(kDay), 2);
        f->server.route(kDay, day({u"1"_s, u"1"_s, u"1"_s}, 3, 3, 0));
        chooseInCalendar(screen, Qt::Key_Shift); // today again
        QTRY_COMPARE(f->server.count(kDay), 3);
        QCOMPARE(f->server.last(kDay)->queryValue(u"day"_s), today());
        QTRY_COMPARE(screen->CollectionView()->count(), 3);
        f->server.release(u"yesterday"_s);
        QTRY_COMPARE(Lifetime::holds(screen), 0); // yesterday's answer has come as well
        QCOMPARE(screen->CollectionView()->count(), 3);
        QCOMPARE(screen->ATStatusLabel()->text(), u"已到/总数:3/3    请假:0"_s);
        QCOMPARE(screen->TimeText()->text(), QDate::currentDate().toString(u"yyyy-MM-dd"_s));
    }

    // Names of children and of the class are drawn as text, never as markup.
    void namesAreText()
    {
        ModifyMode::shareModify().classListDic.insert(u"5"_s, Fixture::classDic(u"5"_s, u"<i>大一班</i>"_s));
        QJsonArray list{QJsonObject{{u"userId"_s, u"501"_s},
                                    {u"userName"_s, u"<b>A</b>"_s},
                                    {u"thumbPortraitUrl"_s, QString()},
                                    {u"status"_s, u"1"_s}}};
        f->server.route(
            kDay,
            reply(u"0"_s,
                  {{u"attendedCount"_s, 1}, {u"sum"_s, 1}, {u"askOffCount"_s, 0}, {u"attendClsRecordList"_s, list}}));
        AttendanceViewController *screen = open();
        QTRY_COMPARE(screen->CollectionView()->count(), 1);
        QLabel *name = static_cast<ATCollectionViewCell *>(screen->CollectionView()->cellAt(0))->ATText();
        QCOMPARE(name->text(), u"<b>A</b>"_s);
        QVERIFY(drawsWhole(name));
        QCOMPARE(screen->ATClassLabel()->text(), u"<i>大一班</i>"_s);
        QVERIFY(drawsWhole(screen->ATClassLabel()));
        // The batch chooser lists the child by the same name.
        ATChoseStuView *chooser = openBatch(screen);
        QVERIFY(chooser);
        bool found = false;
        for (QLabel *label : chooser->findChildren<QLabel *>()) {
            if (label->text() == u"<b>A</b>"_s) {
                found = true;
                QVERIFY(drawsWhole(label));
            }
        }
        QVERIFY(found);
    }

    // The screen follows the window's size: the bars, the buttons and the
    // tiles (a fifth of the width) take the new width.
    void followsAWindowResize()
    {
        AttendanceViewController *screen = open();
        QTRY_COMPARE(screen->CollectionView()->count(), 5);
        f->window->setFixedSize(480, 800);
        QTRY_COMPARE(screen->width(), 480);
        QCOMPARE(screen->CollectionView()->geometry(), QRect(0, 92, 480, screen->height() - 90));
        QCOMPARE(screen->CollectionView()->count(), 5);
        QCOMPARE(screen->CollectionView()->cellAt(0)->size(), QSize(96, 96));
        QCOMPARE(screen->TimeBtn()->geometry(), QRect(0, 1, 480, 40));
        QCOMPARE(screen->TimeText()->geometry(), QRect(0, 5, 440, 30));
        QCOMPARE(screen->monthButton()->geometry(), QRect(300, 51, 80, 30));
        QCOMPARE(screen->batchButton()->geometry(), QRect(390, 51, 80, 30));
        QCOMPARE(screen->ATStatusLabel()->geometry(), QRect(5, 66, 380, 20));
    }

    // A day of thousands of records draws the tiles in view only; the
    // others are made as they scroll into view, and still answer a tap.
    void longDayDrawsOnlyTheTilesInView()
    {
        QStringList statuses;
        for (int i = 0; i < 3000; ++i)
            statuses << u"1"_s;
        f->server.route(kDay, day(statuses, 3000, 3000, 0));
        AttendanceViewController *screen = open();
        TileGridView *grid = screen->CollectionView();
        QTRY_COMPARE(grid->count(), 3000);
        QVERIFY2(grid->madeCount() < 200, qPrintable(QString::number(grid->madeCount())));

        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QWidget *last = grid->cellAt(2999);
        QVERIFY(last && last->isVisible());
        QCOMPARE(last->geometry(), grid->frameAt(2999).toRect());
        QVERIFY2(grid->madeCount() < 400, qPrintable(QString::number(grid->madeCount())));
        const QPoint inView = grid->widget()->mapTo(grid->viewport(), grid->frameAt(2999).center().toPoint());
        QVERIFY(grid->viewport()->rect().contains(inView));
        QVERIFY(tapTile(screen, 2999));
    }

    void signedInElsewhereKeepsTheDay()
    {
        AttendanceViewController *screen = open();
        QTRY_COMPARE(screen->CollectionView()->count(), 5);
        f->server.route(kDay, reply(u"10005"_s));
        // Pulled down from a tile: a reload, no pop-up.
        TileGridView *grid = screen->CollectionView();
        const QPoint from = grid->frameAt(0).center().toPoint();
        QTest::mousePress(grid->widget(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(grid->widget(), from + QPoint(0, 25 * i));
        QTest::mouseRelease(grid->widget(), Qt::LeftButton, {}, from + QPoint(0, 100));
        QTRY_VERIFY(openAlert(u"您的账号在其他终端登录,您已下线,是否重新登录！"_s));
        QVERIFY(!screen->refreshControl()->isRefreshing());
        QVERIFY(!screen->findChild<ATStatusView *>());
        QCOMPARE(screen->CollectionView()->count(), 5);
        QCOMPARE(screen->ATStatusLabel()->text(), u"已到/总数:2/5    请假:1"_s);
    }

    // With the app's language, the calendar overlay and the date picker name
    // months and weekdays in Chinese; weeks start on Sunday, as on a phone
    // set to Chinese (China).
    void calendarsSpeakChinese()
    {
        QVERIFY(AppLanguage::install()); // Qt's own translations are installed
        QCOMPARE(QCoreApplication::translate("QLineEdit", "&Undo") == u"&Undo"_s, false);
        AttendanceViewController *screen = open();
        QTRY_COMPARE(screen->CollectionView()->count(), 5);
        f->tap(screen->TimeBtn());
        auto *overlay = screen->findChild<ATCalendarView *>();
        QVERIFY(overlay);
        DatePickerView picker(QRect(0, 0, 360, 640), nullptr);
        const QStringList weekdays{u"周日"_s, u"周一"_s, u"周二"_s, u"周三"_s, u"周四"_s, u"周五"_s, u"周六"_s};
        for (QCalendarWidget *calendar : {overlay->calendar(), picker.ASdatePicker()}) {
            calendar->setCurrentPage(2026, 12);
            auto *month = calendar->findChild<QToolButton *>(u"qt_calendar_monthbutton"_s);
            QVERIFY(month);
            QCOMPARE(month->text(), u"十二月"_s);
            auto *days = calendar->findChild<QTableView *>();
            QVERIFY(days);
            QStringList header;
            for (int column = 0; column < 7; ++column)
                header << days->model()->index(0, column).data().toString();
            QCOMPARE(header, weekdays);
        }
    }

private:
    // The app window of `size` (one wider than the phone's is a pad's),
    // the server answering with five children and taking every mark.
    void makeFixture(QSize size)
    {
        f.reset();
        f = std::make_unique<Fixture>(size);
        if (size.width() > 360)
            AppSettings::instance().idiom = AppSettings::Idiom::Pad;
        f->server.route(kDay, day());
        f->server.route(kSingle, reply(u"0"_s));
        f->server.route(kBatch, reply(u"0"_s));
    }
    AttendanceViewController *open()
    {
        auto *screen = new AttendanceViewController;
        f->nav->pushViewController(screen, false);
        return screen;
    }
    ATStatusView *tapTile(AttendanceViewController *screen, int index)
    {
        TileGridView *grid = screen->CollectionView();
        f->tapAt(grid->widget(), grid->frameAt(index).center().toPoint());
        return screen->findChild<ATStatusView *>();
    }
    ATChoseStuView *openBatch(AttendanceViewController *screen)
    {
        f->tap(screen->batchButton());
        return screen->findChild<ATChoseStuView *>();
    }
    // Opens the calendar, moves its selection a day with the key and
    // confirms it with Return.
    void chooseInCalendar(AttendanceViewController *screen, Qt::Key key)
    {
        f->tap(screen->TimeBtn());
        auto *overlay = screen->findChild<ATCalendarView *>();
        QVERIFY(overlay);
        auto *days = overlay->calendar()->findChild<QTableView *>();
        QVERIFY(days);
        days->setFocus();
        QTest::keyClick(days, key);
        QTest::keyClick(days, Qt::Key_Return);
        QTRY_VERIFY(!screen->findChild<ATCalendarView *>());
    }

    std::unique_ptr<Fixture> f;
};

QTEST_MAIN(TestAttendance)
#include "tst_attendance.moc"
