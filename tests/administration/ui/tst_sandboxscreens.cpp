// The class administration screens on the real sandbox server, as the run
// command shows them: the app and the demo server must agree on every
// action, page and stream.
#include "AdministrationFixture.h"
#include "administration/ui/ATStatusView.h"
#include "administration/ui/AttendanceViewController.h"
#include "administration/ui/CameraManageViewController.h"
#include "administration/ui/EditStuDetailViewController.h"
#include "administration/ui/MCCollectionViewCell.h"
#include "administration/ui/ManageClassViewController.h"
#include "administration/ui/StuDetailInForViewController.h"
#include "administration/ui/StuInTableViewCell.h"
#include "administration/ui/TileGridView.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "support/ui/PlayerWatch.h"
#include "sandbox/SandboxProcess.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QWebEngineView>

using namespace Qt::StringLiterals;
using namespace admin_test;

class TestSandboxScreens : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid());
        m_sandbox = std::make_unique<sandbox_test::Sandbox>(m_data->filePath(u"data"_s));
        QVERIFY(m_sandbox->isUp());
        f = std::make_unique<Fixture>(QSize(360, 640));
        AppSettings::instance().server = m_sandbox->baseUrl();
        Helper::shareHelper().tokenId = QString::fromStdString(m_sandbox->token());
        ModifyMode &state = ModifyMode::shareModify();
        state.classListDic.clear();
        state.classListDic.insert(u"201"_s, Fixture::classDic(u"201"_s, u"大一班"_s));
        state.classListDic.insert(u"202"_s, Fixture::classDic(u"202"_s, u"中二班"_s));
        state.selectedClassId = u"201"_s;
    }
    void cleanup()
    {
        f.reset();
        m_sandbox.reset();
        m_data.reset();
    }

    // Class 202's children with their portraits, a child's page, the edit
    // screen with the child's record, and a save the sandbox keeps.
    void manageAndEdit()
    {
        auto *manage = new ManageClassViewController;
        manage->InitMyClass(ClassModel::fromDictionary(Fixture::classDic(u"202"_s, u"中二班"_s)));
        f->nav->pushViewController(manage, false);
        TileGridView *grid = manage->CollectionView();
        QTRY_COMPARE(grid->count(), 5);
        auto *first = static_cast<MCCollectionViewCell *>(grid->cellAt(0));
        QCOMPARE(first->nameLabel()->text(), u"赵一鸣"_s);
        QTRY_VERIFY(!first->portraitView()->pixmap().isNull());

        f->tapAt(grid->widget(), grid->frameAt(0).center().toPoint());
        auto *detail = qobject_cast<StuDetailInForViewController *>(f->nav->topViewController());
        QVERIFY(detail);
        QTRY_COMPARE_WITH_TIMEOUT(detail->StuDetailWebView()->title(), u"学生详情"_s, 20000);

        detail->EditDetail();
        auto *edit = qobject_cast<EditStuDetailViewController *>(f->nav->topViewController());
        QVERIFY(edit);
        QTRY_VERIFY(!edit->DataSource().at(0).Content.isEmpty());
        QLineEdit *other = edit->cellAt(7)->ItemText();
        f->tap(other);
        typeText(other, u"+86 139&x=1#2"_s);
        f->tap(edit->makeSureButton());
        QTRY_VERIFY(f->hud.contains(ProgressHUD::Kind::Success, u"添加成功"_s));
        QTRY_COMPARE(f->nav->topViewController(), detail);
        const auto res = m_sandbox->client().Get(
            ("/velmora/mobile/TeacherCommon.action?editClsUser&tokenId=" + m_sandbox->token() + "&userId=300201")
                .c_str());
        QVERIFY(res);
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object().value(u"other"_s).toString(),
                 u"+86 139&x=1#2"_s);
    }

    // Today's attendance of class 201, one child marked present.
    void attendance()
    {
        auto *screen = new AttendanceViewController;
        f->nav->pushViewController(screen, false);
        QTRY_COMPARE(screen->CollectionView()->count(), 6);
        QCOMPARE(screen->ATStatusLabel()->text(), u"已到/总数:0/6    请假:0"_s);
        TileGridView *grid = screen->CollectionView();
        f->tapAt(grid->widget(), grid->frameAt(0).center().toPoint());
        auto *popup = screen->findChild<ATStatusView *>();
        QVERIFY(popup);
        f->tapRow(popup->ATStatusTableView(), 0);
        QTRY_COMPARE(screen->ATStatusLabel()->text(), u"已到/总数:1/6    请假:0"_s);
    }

    // The camera list from the sandbox and its streams playing: a clip over
    // HTTP, and the live camera over HLS, without a position to seek. The
    // way back ("完成") shows, and once back nothing of the player is left.
    void cameraPlays_data()
    {
        QTest::addColumn<int>("tile");
        QTest::addColumn<bool>("live");
        QTest::newRow("progressive mp4") << 0 << false;
        QTest::newRow("live hls") << 2 << true;
    }
    void cameraPlays()
    {
        QFETCH(int, tile);
        QFETCH(bool, live);
        ModifyMode::shareModify().UpdateCamList(Helper::shareHelper().tokenId);
        QTRY_COMPARE(ModifyMode::shareModify().CamArr.size(), 3);
        QCOMPARE(ModifyMode::shareModify().CamArr.at(tile)->cameraUrl.text().endsWith(u".m3u8"_s), live);
        auto *screen = new CameraManageViewController;
        f->nav->pushViewController(screen, false);
        TileGridView *grid = screen->collectionView();
        QCOMPARE(grid->count(), 3);
        f->tapAt(grid->widget(), grid->frameAt(tile).center().toPoint());
        auto *player = qobject_cast<MoviePlayerViewController *>(screen->presentedViewController());
        QVERIFY(player);
        QVERIFY(player->controlsVisible());
        QPointer<MoviePlayerViewController> alive(player);
        // It plays: the picture moves on through a second of the stream. A
        // player that gives up instead ends the wait, with its error.
        QString why;
        QVERIFY2(screen_test::playsOnward(player, 30000, &why), qPrintable(why));
        QTRY_COMPARE(player->isLiveStream(), live); // known once the stream has loaded
        if (!player->controlsVisible())
            f->tapAt(player, player->rect().center());
        QCOMPARE(player->positionSlider()->isVisible(), !live);
        QCOMPARE(player->remainingLabel()->isVisible(), !live);
        QVERIFY(player->doneButton()->isVisible());
        f->tapAt(player->doneButton(), player->doneButton()->rect().center());
        QTRY_VERIFY(!screen->presentedViewController());
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 20000);
    }

private:
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<sandbox_test::Sandbox> m_sandbox;
    std::unique_ptr<Fixture> f;
};

QTEST_MAIN(TestSandboxScreens)
#include "tst_sandboxscreens.moc"
