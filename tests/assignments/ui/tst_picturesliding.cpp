// A picture of the question sliding in over the task hub or the marking
// screen, tapped at as a teacher does: what she taps meanwhile (the next
// attachment, a child's tile, the trash, "下一个") was meant for the screen
// under the picture and does nothing; once the picture has gone those taps
// work again, and every screen they reach has its navigation bar. A hub
// taken away by a late answer while its picture is up leaves the screen
// below with its bar.
#include "HandOver.h"
#include "HubFixture.h"

#include "assignments/ui/DocumentViewController.h"
#include "assignments/ui/QuestionPanel.h"
#include "assignments/ui/StudentGridView.h"
#include "core/ui/ScanImageView.h"
#include "marking/ui/MarkingHeaderView.h"
#include "marking/ui/StuTaskInfViewController.h"
#include "platform/ui/NavigationBar.h"
#include "support/ui/ViewerSlide.h"
#include "support/ui/Pointer.h"

#include <QVariantAnimation>

using namespace hub_test;

namespace {

using screen_test::endSlide;
using screen_test::holdSlide;

// The top of the screen on top lies right under the bar: it has its bar.
bool hasItsBar(const HubFixture &f)
{
    const BaseViewController *top = f.nav->topViewController();
    return f.nav->navigationBar()->isVisible() &&
           top->mapTo(f.window.get(), QPoint()).y() == AppWindow::statusBarHeight() + NavigationBar::barHeight();
}

// The attachment box of the hub's unfolded title row, or of the marking
// screen's unfolded header.
QWidget *attachmentBox(BaseViewController *screen)
{
    if (auto *hub = qobject_cast<TaskViewController *>(screen)) {
        HubFixture::unfold(hub);
        return hub->tableView()->subRowView(0, 0, 2);
    }
    auto *marking = qobject_cast<StuTaskInfViewController *>(screen);
    QPushButton *detail = marking->TaskView()->TaskDetailView();
    screen_test::tapAt(detail, detail->rect().center());
    QWidget *attach = marking->TaskView()->AttachView();
    return attach ? attach->findChild<QWidget *>(u"resourceBox"_s) : nullptr;
}

// Taps the first attachment (a picture) with the slide made long, and holds
// the slide where it is; the test moves it on.
QPointer<QVariantAnimation> showPicture(BaseViewController *screen, ScanImageView **viewer)
{
    QWidget *box = attachmentBox(screen);
    QWidget *picture = box ? box->findChild<QWidget *>(u"resource0"_s) : nullptr;
    if (!picture)
        return nullptr;
    const double scale = Dispatch::delayScale();
    Dispatch::setDelayScale(1000);
    screen_test::tapAt(picture, picture->rect().center());
    Dispatch::setDelayScale(scale);
    auto *panel = screen->findChild<QuestionPanel *>(QString(), Qt::FindDirectChildrenOnly);
    *viewer = panel ? panel->pictureViewer() : nullptr;
    return holdSlide(*viewer);
}

} // namespace

class TestPictureSliding : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ReplyHandlerUi::install(); }

    void tapsWhileThePictureSlidesInGoNowhere_data()
    {
        QTest::addColumn<bool>("marking"); // the picture over 李欣怡's marking screen, else over the hub
        QTest::addColumn<QString>("target");
        QTest::newRow("hub: the document below") << false << u"document"_s;
        QTest::newRow("hub: a child's tile") << false << u"tile"_s;
        QTest::newRow("hub: the trash") << false << u"trash"_s;
        QTest::newRow("marking: 下一个") << true << u"next"_s;
    }

    void tapsWhileThePictureSlidesInGoNowhere()
    {
        QFETCH(bool, marking);
        QFETCH(QString, target);
        HubFixture f;
        for (const QString &id : {u"2"_s, u"3"_s})
            HubFixture::localRow(id, u"5"_s);
        f.server->route(kHandIn, handInReply({handIn(u"2"_s, u"5"_s), handIn(u"3"_s, u"5"_s)}));
        f.server->route(kDelete, TestServer::Action::json(QJsonObject{{u"result"_s, u"ok"_s}}));
        TaskViewController *hub = f.pushHub();
        for (const QString &id : {u"2"_s, u"3"_s}) // answers on the device
            ModifyMode::shared().dataCountDic.insert(id, {{}});
        int first = -1;
        QVERIFY(shownChild(hub, u"2"_s, &first));
        BaseViewController *host = hub;
        if (marking) {
            hub->didSelectTile(first);
            host = qobject_cast<StuTaskInfViewController *>(f.nav->topViewController());
            QVERIFY(host);
        }
        ScanImageView *viewer = nullptr;
        QPointer<QVariantAnimation> slide = showPicture(host, &viewer);
        QVERIFY(slide);
        QVERIFY(viewer->isUp());
        QVERIFY(hasItsBar(f));

        // Where her finger lands, in the window.
        QWidget *window = f.window.get();
        QPoint at;
        if (target == u"document"_s) {
            QWidget *row = host->findChild<QWidget *>(u"resource2"_s); // lesson.plan.pdf
            QVERIFY(row && row->isVisible());
            at = row->mapTo(window, row->rect().center());
        } else if (target == u"tile"_s) {
            QWidget *port = hub->grid()->viewport();
            at = port->mapTo(window, hub->grid()->tileRect(first).center());
            QVERIFY(window->rect().contains(at));
        } else {
            QWidget *button =
                target == u"trash"_s ? f.nav->navigationBar()->rightWidget() : host->navigationItem()->rightBarButton();
            QVERIFY(button && button->isVisible());
            at = button->mapTo(window, button->rect().center());
        }
        QVERIFY(!viewer->geometry().contains(host->mapFrom(window, at))); // not reached yet

        screen_test::tapAt(window, at);
        QCOMPARE(f.nav->topViewController(), host);
        QVERIFY(AlertView::openAlerts().isEmpty());
        QCOMPARE(f.server->count(kDelete), 0);

        // Up, the picture hides the bar; closed, the bar is back and the
        // same tap does what she meant.
        endSlide(slide);
        QVERIFY(f.nav->isNavigationBarHidden());
        QCOMPARE(viewer->geometry(), host->rect());
        screen_test::tapAt(viewer, viewer->rect().center());
        QTRY_VERIFY(!viewer->isVisible());
        QVERIFY(hasItsBar(f));
        QCOMPARE(f.nav->topViewController(), host);

        screen_test::tapAt(window, at);
        if (target == u"trash"_s) {
            AlertView *alert = AlertView::findOpen(u"确定删除该任务？"_s);
            QVERIFY(alert);
            alert->clickButton(u"否"_s);
            return;
        }
        QTRY_VERIFY(f.nav->topViewController() != host);
        BaseViewController *reached = f.nav->topViewController();
        auto *child = qobject_cast<StuTaskInfViewController *>(reached);
        if (target == u"next"_s || target == u"tile"_s) {
            QVERIFY(child);
            QCOMPARE(child->sMode()->stuId.text(), target == u"next"_s ? u"3"_s : u"2"_s);
        } else {
            QVERIFY(qobject_cast<DocumentViewController *>(reached));
        }
        QVERIFY(hasItsBar(f));
    }

    // The deletion answered late, while the hub's picture is up: the hub
    // goes, and the screen below has its bar, as has the next hub opened
    // from it, which goes back by the bar's back button.
    void hubDeletedWhileItsPictureIsUp()
    {
        HubFixture f;
        f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"4"_s)}));
        f.server->route(kDelete, TestServer::Action::heldUntil(
                                     u"delete"_s, TestServer::Action::json(QJsonObject{{u"result"_s, u"ok"_s}})));
        TaskViewController *hub = f.pushHub();
        BaseViewController *home = f.nav->viewControllers().first();
        QWidget *trash = f.nav->navigationBar()->rightWidget();
        screen_test::tapAt(trash, trash->rect().center());
        AlertView *alert = AlertView::findOpen(u"确定删除该任务？"_s);
        QVERIFY(alert);
        alert->clickButton(u"是"_s);
        QTRY_COMPARE(f.server->count(kDelete), 1);

        ScanImageView *viewer = nullptr;
        QPointer<QVariantAnimation> slide = showPicture(hub, &viewer);
        QVERIFY(slide);
        endSlide(slide);
        QVERIFY(f.nav->isNavigationBarHidden());

        f.server->release(u"delete"_s);
        QTRY_COMPARE(f.nav->topViewController(), home);
        QVERIFY(hasItsBar(f));

        f.pushHub();
        QVERIFY(hasItsBar(f));
        QPushButton *back = f.nav->navigationBar()->backButton();
        QWidget *left = back ? back : f.nav->navigationBar()->leftWidget();
        QVERIFY(left);
        screen_test::tapAt(left, left->rect().center());
        QTRY_COMPARE(f.nav->topViewController(), home);
        QVERIFY(hasItsBar(f));
    }
};

QTEST_MAIN(TestPictureSliding)
#include "tst_picturesliding.moc"
