// The task hub handing over to marking: the panel's download picker and the
// downloads it starts, tiles opening the marking screen or the picker, and
// "下一个" walking on to the next child.
#include "HubFixture.h"

#include "assignments/ui/DocumentViewController.h"
#include "assignments/ui/QuestionPanel.h"
#include "assignments/ui/TaskHandOver.h"
#include "assignments/ui/TaskViewController.h"
#include "marking/ui/DownTaskView.h"
#include "marking/ui/MarkingHeaderView.h"
#include "marking/ui/StuTaskInfViewController.h"
#include "platform/OfficeConverter.h"
#include "support/VideoFixture.h"

#include <QPushButton>

using namespace hub_test;

Q_DECLARE_METATYPE(DocumentViewController::Shown)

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

    void markingScreenOpensAttachmentsAsTheHub_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("opens");
        QTest::addColumn<DocumentViewController::Shown>("shown");
        using Shown = DocumentViewController::Shown;
        QTest::newRow("PNG") << 0 << u"picture viewer"_s << Shown::Nothing;
        QTest::newRow("jpeg") << 1 << u"document viewer"_s << Shown::Picture;
        QTest::newRow("pdf") << 2 << u"document viewer"_s << Shown::Pdf;
        QTest::newRow("MP4") << 3 << u"movie player"_s << Shown::Nothing;
        QTest::newRow("rmvb") << 4 << u"alert"_s << Shown::Nothing;
        QTest::newRow("docx") << 5 << u"document viewer"_s << Shown::Message;
        QTest::newRow("txt") << 6 << u"document viewer"_s << Shown::Text;
    }

    void markingScreenOpensAttachmentsAsTheHub()
    {
        QFETCH(int, index);
        QFETCH(QString, opens);
        QFETCH(DocumentViewController::Shown, shown);
        const OfficeConverter::Options office = OfficeConverter::defaults();
        HubFixture f;
        OfficeConverter::defaults().program = f.home.filePath(u"no-office/soffice"_s);
        Fixtures::VideoShape shape;
        shape.frames = 40;
        QVERIFY(Fixtures::writeVideo(HubFixture::unpacked() + u"/res/clip"_s, shape));
        HubFixture::localRow(u"2"_s, u"5"_s);
        f.server->route(kHandIn, handInReply({handIn(u"2"_s, u"5"_s)}));
        TaskViewController *hub = f.pushHub();
        hub->didSelectTile(0);
        auto *marking = qobject_cast<StuTaskInfViewController *>(f.nav->topViewController());
        QVERIFY(marking);

        // Unfolded, the header shows the hub's attachment box.
        QTest::mouseClick(marking->TaskView()->TaskDetailView(), Qt::LeftButton);
        QWidget *attach = marking->TaskView()->AttachView();
        QVERIFY(attach);
        QWidget *box = attach->findChild<QWidget *>(u"resourceBox"_s);
        QVERIFY(box);
        QCOMPARE(box->findChild<QLabel *>(u"resourceCount"_s)->text(), u"附件: 共7个"_s);
        QCOMPARE(box->geometry(), QRect(5, 0, marking->width() - 20, 7 * 30 + 40));
        QCOMPARE(attach->height(), box->height() + 10);
        QWidget *row = box->findChild<QWidget *>(u"resource%1"_s.arg(index));
        QVERIFY(row);
        QCOMPARE(row->property("iconName").toString(),
                 QuestionContent::iconName(f.resources.at(index).toObject().value(u"fileSuffix"_s).toString()));

        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        auto *panel = marking->findChild<QuestionPanel *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(panel);
        if (opens == u"picture viewer"_s) {
            QTRY_VERIFY(panel->pictureViewer() && panel->pictureViewer()->isVisible());
            QCOMPARE(panel->pictureViewer()->parentWidget(), marking);
            QTRY_COMPARE(panel->pictureViewer()->geometry(), marking->rect());
        } else if (opens == u"movie player"_s) {
            QTRY_VERIFY(panel->moviePlayer());
            QCOMPARE(f.nav->presentedViewController(), static_cast<BaseViewController *>(panel->moviePlayer()));
            panel->moviePlayer()->done();
            QTRY_VERIFY(!f.nav->presentedViewController());
        } else if (opens == u"alert"_s) {
            AlertView *alert = AlertView::findOpen(u"暂不支持此格式视频播放"_s);
            QVERIFY(alert);
            alert->clickButton(u"确定"_s);
        } else {
            DocumentViewController *viewer = nullptr;
            QTRY_VERIFY((viewer = qobject_cast<DocumentViewController *>(f.nav->topViewController())));
            QTRY_VERIFY(viewer->shown() != DocumentViewController::Shown::Nothing);
            QCOMPARE(viewer->shown(), shown);
            f.nav->popViewController(false);
        }
        QTRY_COMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(marking));
        OfficeConverter::defaults() = office;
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
