// A double tap through the hub to marking: the second tap lands on the
// screen that the first one brought up, which she has not seen yet. It
// reaches nothing there, so no child she never saw is marked, offered for
// upload or sent back; a tap after a moment is taken as always.
#include "HandOver.h"
#include "HubFixture.h"

#include "assignments/ui/TaskViewController.h"
#include "marking/AnswerItemMode.h"
#include "marking/ui/ChartTableViewCell.h"
#include "marking/ui/StuTaskInfViewController.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "support/VideoFixture.h"
#include "support/ui/Pointer.h"

#include <QWindow>

using namespace hub_test;

namespace {

QPoint centreIn(QWidget *window, QWidget *widget)
{
    return widget->mapTo(window, widget->rect().center());
}

// The child's status and score in the assignment's children table.
QString stored(const QString &stuId)
{
    for (const auto &row : HubFixture::rows())
        if (row.value(u"stuId"_s) == stuId)
            return row.value(u"statusId"_s) + u"/"_s + row.value(u"score"_s);
    return {};
}

StuTaskInfViewController *markingOnTop(HubFixture &f)
{
    return qobject_cast<StuTaskInfViewController *>(f.nav->topViewController());
}

} // namespace

class TestQuickTaps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ReplyHandlerUi::install(); }

    // A double tap on a child's tile: the second tap lands where the
    // marking screen that came up shows the child's video. The video does
    // not start over a screen she has not seen, and the child stays at "5";
    // a tap after a moment plays it.
    void quickSecondTapOnATileOpensNothingOnTheMarkingScreen()
    {
        HubFixture f;
        HubFixture::localRow(u"2"_s, u"5"_s);
        const QString video = StringHelper::getStuAsmDictrity(u"88"_s, u"2"_s, u"5"_s) + u"/q1/v.mp4"_s;
        QVERIFY(QDir().mkpath(QFileInfo(video).path()));
        QVERIFY(Fixtures::writeVideo(video));
        HubFixture::childItem(u"2"_s, u"q1/v.mp4"_s, u"4"_s);
        QJsonArray list;
        for (const QString &id : {u"1"_s, u"3"_s, u"4"_s, u"2"_s})
            list.append(handIn(id, u"5"_s));
        f.server->route(kHandIn, handInReply(list));
        TaskViewController *hub = f.pushHub();
        int at = -1;
        QVERIFY(shownChild(hub, u"2"_s, &at));

        QWidget *window = f.window.get();
        QWidget *tiles = hub->grid()->viewport();
        const QRect tile = hub->grid()->visualRect(hub->grid()->model()->index(at, 0));
        // The right part of the tile: where, on the phone, the child's video
        // comes on the marking screen.
        const QPoint point = tiles->mapTo(window, tile.topLeft() + QPoint(tile.width() * 3 / 4, tile.height() / 2));
        screen_test::quickTaps(window, {point, point}, 250);

        StuTaskInfViewController *marking = markingOnTop(f);
        QVERIFY(marking);
        QCOMPARE(marking->sMode()->stuId.text(), u"2"_s);
        QVERIFY(!f.nav->presentedViewController());
        QCOMPARE(stored(u"2"_s), u"5/0"_s);
        QCOMPARE(marking->sMode()->statusId.text(), u"5"_s);
        // Where the second tap landed: the child's video.
        TableView *table = marking->ChatTableView();
        auto *cell = qobject_cast<ChartTableViewCell *>(table->cellForRow(2));
        QVERIFY(cell);
        QCOMPARE(cell->GetMessage().content, u"q1/v.mp4"_s);
        QWidget *landed = window->childAt(point);
        QVERIFY(landed && (landed == cell->ContentBtn() || cell->ContentBtn()->isAncestorOf(landed)));

        // A tap, however long a busy machine takes over the press: the
        // video's long press does something else.
        screen_test::tapBeforeLongPress(landed, landed->mapFrom(window, point));
        MoviePlayerViewController *player = nullptr;
        QTRY_VERIFY((player = qobject_cast<MoviePlayerViewController *>(f.nav->presentedViewController())));
        QCOMPARE(stored(u"2"_s), u"7/4"_s);
        player->done();
        QTRY_VERIFY(!f.nav->presentedViewController());
    }

    // 李欣怡's marking screen, with 张浩然 and 刘诗琪 after her at "5":
    // 下一个 tapped quickly twice (or three times within the double-click
    // interval, or 下一个 and then back) opens 张浩然's screen and nothing
    // more. He stays at "5" and is not offered
    // for upload; she is marked, as she was seen and left. A tap after a
    // moment moves on and marks him.
    void quickSecondTapOnNextOpensOneChild_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("taps");
        QTest::addColumn<int>("gap");
        QTest::newRow("下一个 twice, 100 ms apart") << u"next"_s << 2 << 100;
        QTest::newRow("下一个 twice, 250 ms apart") << u"next"_s << 2 << 250;
        QTest::newRow("下一个 three times, 100 ms apart") << u"next"_s << 3 << 100;
        QTest::newRow("下一个, back 250 ms later") << u"back"_s << 2 << 250;
    }
    void quickSecondTapOnNextOpensOneChild()
    {
        QFETCH(QString, then);
        QFETCH(int, taps);
        QFETCH(int, gap);
        HubFixture f;
        const QStringList children{u"2"_s, u"3"_s, u"4"_s};
        QJsonArray list;
        for (const QString &id : children) {
            HubFixture::localRow(id, u"5"_s);
            list.append(handIn(id, u"5"_s));
        }
        f.server->route(kHandIn, handInReply(list));
        TaskViewController *hub = f.pushHub();
        for (const QString &id : children)
            ModifyMode::shared().dataCountDic.insert(id, {{}});
        QCOMPARE(HubFixture::ids(hub->CollectionArr()), children);
        hub->didSelectTile(0);
        StuTaskInfViewController *first = markingOnTop(f);
        QVERIFY(first);
        QCOMPARE(first->navigationItem()->title(), u"李欣怡"_s);
        const qsizetype screens = f.nav->viewControllers().size();

        QWidget *window = f.window.get();
        const QPoint next = centreIn(window, first->navigationItem()->rightBarButton());
        const QPoint back = centreIn(window, first->navigationItem()->leftBarButton());
        QList<QPoint> points{next};
        while (points.size() < taps)
            points << (then == u"back"_s ? back : next);
        screen_test::quickTaps(window, points, gap);

        StuTaskInfViewController *shown = markingOnTop(f);
        QVERIFY(shown && shown != first);
        QCOMPARE(shown->navigationItem()->title(), u"张浩然"_s);
        QCOMPARE(f.nav->viewControllers().size(), screens + 1);
        QCOMPARE(stored(u"2"_s), u"7/4"_s);
        QCOMPARE(stored(u"3"_s), u"5/0"_s);
        QCOMPARE(shown->sMode()->statusId.text(), u"5"_s);
        QCOMPARE(stored(u"4"_s), u"5/0"_s);
        // What the upload chooser offers, counted as the hub counts it.
        hub->EnablePanelBtnWithNum();
        QCOMPARE(HubFixture::ids(ModifyMode::shared().TaskWaitUpArr), QStringList{u"2"_s});

        QWidget *again = shown->navigationItem()->rightBarButton();
        screen_test::tapAt(again, again->rect().center());
        StuTaskInfViewController *last = markingOnTop(f);
        QVERIFY(last && last != shown);
        QCOMPARE(last->navigationItem()->title(), u"刘诗琪"_s);
        QCOMPARE(stored(u"3"_s), u"7/4"_s);
        QCOMPARE(stored(u"4"_s), u"5/0"_s);
    }

    // 李欣怡's marking screen, the last child whose answers are on the
    // device: 下一个 (or back) takes her to the hub, and a second tap a
    // moment later lands where the hub shows its trash (or its back button).
    // She is left on the hub, asked nothing; a tap there later is taken.
    void quickSecondTapOnTheLastChildLeavesHerOnTheHub_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("gap");
        QTest::newRow("下一个 twice, 100 ms apart") << u"next"_s << 100;
        QTest::newRow("下一个 twice, 250 ms apart") << u"next"_s << 250;
        QTest::newRow("back twice, 60 ms apart") << u"back"_s << 60;
        QTest::newRow("back twice, 250 ms apart") << u"back"_s << 250;
    }
    void quickSecondTapOnTheLastChildLeavesHerOnTheHub()
    {
        QFETCH(QString, button);
        QFETCH(int, gap);
        HubFixture f;
        const QStringList children{u"2"_s, u"3"_s};
        QJsonArray list;
        for (const QString &id : children) {
            HubFixture::localRow(id, u"5"_s);
            list.append(handIn(id, u"5"_s));
        }
        f.server->route(kHandIn, handInReply(list));
        QPointer<TaskViewController> hub = f.pushHub();
        // 张浩然's answers are not on the device.
        ModifyMode::shared().dataCountDic.insert(u"2"_s, {{}});
        QWidget *window = f.window.get();
        const bool next = button == u"next"_s;
        // Where the hub shows its trash (its back button), as she saw it.
        QWidget *beneath = next ? hub->navigationItem()->rightBarButton() : hub->navigationItem()->leftBarButton();
        const QPoint point = centreIn(window, beneath);
        hub->didSelectTile(0);
        StuTaskInfViewController *marking = markingOnTop(f);
        QVERIFY(marking);
        QCOMPARE(marking->navigationItem()->title(), u"李欣怡"_s);
        const QStringList stack = f.stackTitles();
        QVERIFY(screen_test::landsOn(window, point,
                                     next ? marking->navigationItem()->rightBarButton()
                                          : marking->navigationItem()->leftBarButton()));
        screen_test::quickTaps(window, {point, point}, gap);

        QVERIFY(hub && f.nav->topViewController() == hub);
        QCOMPARE(f.stackTitles(), stack.mid(0, stack.size() - 1));
        QVERIFY(AlertView::openAlerts().isEmpty());
        QVERIFY(screen_test::landsOn(window, point, beneath));

        screen_test::stampedTap(window, point, QTest::lastMouseTimestamp + 50);
        if (next) {
            QPointer<AlertView> asked = AlertView::findOpen(u"确定删除该任务？"_s);
            QVERIFY(asked);
            asked->clickButton(u"否"_s);
            QVERIFY(f.nav->topViewController() == hub);
        } else {
            QTRY_VERIFY(f.nav->topViewController() != hub);
        }
        QCOMPARE(f.server->count(kDelete), 0);
    }
};

QTEST_MAIN(TestQuickTaps)
#include "tst_quicktaps.moc"
