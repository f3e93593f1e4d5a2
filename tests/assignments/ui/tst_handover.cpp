// The task hub handing over to marking: the panel's download picker and the
// downloads it starts, tiles opening the marking screen or the picker, and
// "下一个" walking on to the next child.
#include "HubFixture.h"

#include "assignments/ui/TaskHandOver.h"
#include "assignments/ui/TaskViewController.h"
#include "marking/ui/DownTaskView.h"
#include "marking/ui/MarkingHeaderView.h"
#include "marking/ui/StuTaskInfViewController.h"

#include <QPushButton>

using namespace hub_test;

class TestHandOver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Asia/Shanghai");
        tzset();
        ReplyHandlerUi::install();
    }

    void downloadPickerStartsTheWaitingChildrenInOrder()
    {
        HubFixture f;
        f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"4"_s), handIn(u"2"_s, u"4"_s), handIn(u"3"_s, u"2"_s)}));
        f.server->route(u"TeacherAssignment.action?downloadAnswerZip"_s, TestServer::Action::status(404));
        TaskViewController *hub = f.pushHub();
        hub->SelectBtn(TaskViewController::DownloadButton);
        auto *picker = hub->findChild<DownTaskView *>();
        QVERIFY(picker);
        QCOMPARE(picker->SelectedData().size(), 2);
        QTest::mouseClick(picker->button(DownTaskView::DownloadTag), Qt::LeftButton);
        QVERIFY(!hub->isUserInteractionEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(f.server->count(u"TeacherAssignment.action?downloadAnswerZip"_s), 2, 10000);
        QStringList order;
        for (const auto &request : f.server->requests()) {
            if (!request.matches(u"TeacherAssignment.action?downloadAnswerZip"_s))
                continue;
            order << request.queryValue(u"studentId"_s);
            QCOMPARE(request.queryValue(u"assignmentId"_s), u"88"_s);
            QCOMPARE(request.queryValue(u"classId"_s), u"5"_s);
            QCOMPARE(request.queryValue(u"getFull"_s), u"1"_s);
            QVERIFY(!request.queryValue(u"tokenId"_s).isEmpty());
        }
        QCOMPARE(order, (QStringList{u"1"_s, u"2"_s}));
        // Touches come back when the queue has run empty.
        QTRY_VERIFY_WITH_TIMEOUT(hub->isUserInteractionEnabled(), 10000);
    }

    void tilesOpenMarkingOrThePicker()
    {
        HubFixture f;
        HubFixture::localRow(u"2"_s, u"8"_s, u"3"_s);
        f.server->route(kHandIn,
                        handInReply({handIn(u"1"_s, u"4"_s), handIn(u"2"_s, u"8"_s, u"3"_s), handIn(u"3"_s, u"2"_s)}));
        TaskViewController *hub = f.pushHub();
        const auto indexOf = [hub](const QString &id) {
            for (int i = 0; i < hub->CollectionArr().size(); ++i)
                if (hub->CollectionArr().at(i)->stuId.text() == id)
                    return i;
            return -1;
        };
        // Not handed in: nothing.
        hub->didSelectTile(indexOf(u"3"_s));
        QVERIFY(!hub->findChild<DownTaskView *>());
        QCOMPARE(f.nav->topViewController(), hub);
        // Handed in, not fetched: the picker over every waiting child.
        hub->didSelectTile(indexOf(u"1"_s));
        QVERIFY(hub->findChild<DownTaskView *>());
        hub->findChild<DownTaskView *>()->deleteLater();
        // A child whose answers are on the device opens marking, even sent back.
        hub->didSelectTile(indexOf(u"2"_s));
        auto *marking = qobject_cast<StuTaskInfViewController *>(f.nav->topViewController());
        QVERIFY(marking);
        QCOMPARE(marking->sMode()->stuId.text(), u"2"_s);
        QCOMPARE(ModifyMode::shared().selectedStuId, u"2"_s);
    }

    void broadcastTileWithoutAnswersDoesNothing()
    {
        HubFixture f;
        f.assignment->assignmentType = u"4"_s;
        f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"4"_s)}));
        TaskViewController *hub = f.pushHub();
        hub->didSelectTile(0);
        QVERIFY(!hub->findChild<DownTaskView *>());
    }

    void nextChildWalksOnThenReturnsToTheHub()
    {
        HubFixture f;
        for (const QString &id : {u"1"_s, u"2"_s})
            HubFixture::localRow(id, u"5"_s);
        f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"5"_s), handIn(u"2"_s, u"5"_s), handIn(u"3"_s, u"4"_s)}));
        TaskViewController *hub = f.pushHub();
        ModifyMode::shared().dataCountDic.insert(u"1"_s, {{}});
        ModifyMode::shared().dataCountDic.insert(u"2"_s, {{}});
        const StuAsmModeList &shown = hub->CollectionArr();
        int at = 0;
        while (at < shown.size() && shown.at(at)->stuId.text() != u"1"_s)
            ++at;
        QVERIFY(at + 1 < shown.size() && shown.at(at + 1)->stuId.text() == u"2"_s);
        const auto first = shown.at(at);
        hub->didSelectTile(at);
        auto *marking = qobject_cast<StuTaskInfViewController *>(f.nav->topViewController());
        QVERIFY(marking);
        QTest::mouseClick(marking->TaskView()->flower(2), Qt::LeftButton);
        QTest::mouseClick(marking->navigationItem()->rightBarButton(), Qt::LeftButton);
        auto *second = qobject_cast<StuTaskInfViewController *>(f.nav->topViewController());
        QVERIFY(second && second != marking);
        QCOMPARE(first->statusId.text(), u"7"_s);
        QCOMPARE(first->score.text(), u"3"_s);
        QString stored;
        for (const auto &row : HubFixture::rows())
            if (row.value(u"stuId"_s) == first->stuId.text())
                stored = row.value(u"statusId"_s) + u"/"_s + row.value(u"score"_s);
        QCOMPARE(stored, u"7/3"_s);

        // Nothing follows with answers on the device: back to the hub, every
        // marking screen closed.
        QTest::mouseClick(second->navigationItem()->rightBarButton(), Qt::LeftButton);
        QTRY_COMPARE(f.nav->topViewController(), hub);
    }
};

QTEST_MAIN(TestHandOver)
#include "tst_handover.moc"
