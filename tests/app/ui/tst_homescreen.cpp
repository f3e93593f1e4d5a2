// The home screen driven as a teacher drives it: signing in through the
// sign-in screen, the set-up that follows (teacher information, class
// choice, cameras), the unread-notice badge, the title's drop-down and the
// entries. The chat side is in tst_homechat.cpp.
#include "HomeScreenFixture.h"
#include "administration/ui/CameraManageViewController.h"
#include "administration/ui/TileGridView.h"
#include "app/ui/AppDelegate.h"
#include "communication/ui/ClassCircleTableViewCell.h"
#include "communication/ui/ReusableTableView.h"
#include "communication/ui/WXViewController.h"
#include "core/StringHelper.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "support/FullDisk.h"
#include "support/ui/LabelInk.h"
#include "support/ui/Pointer.h"
#include "support/ui/ScreenFixture.h"

#include <QMediaPlayer>
#include <QPropertyAnimation>
#include <QScopeGuard>
#include <QTcpSocket>

using namespace home_test;

class TestHomeScreen : public HomeScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void layout_data();
    void layout();
    void nothingIsAskedBeforeSignIn();
    void firstSignInDownloadsTeacherInfoAndOffersTheClasses();
    void teacherInfoWithoutAnObject_data();
    void teacherInfoWithoutAnObject();
    void oversizedTeacherInfoFails_data();
    void oversizedTeacherInfoFails();
    void teacherInfoFile_data();
    void teacherInfoFile();
    void rememberedClassDecidesTheChooser_data();
    void rememberedClassDecidesTheChooser();
    void refusedTeacherInfoKeepsTheFile_data();
    void refusedTeacherInfoKeepsTheFile();
    void cameraButtonFollowsViewingRights_data();
    void cameraButtonFollowsViewingRights();
    void unreadNoticeBadge_data();
    void unreadNoticeBadge();
    void unreadNoticeFailureShowsAnAlert();
    void titleTapTogglesTheDropDown_data();
    void titleTapTogglesTheDropDown();
    void manageButtonOpensThatRowsClass();
    void entriesPushTheirScreens_data();
    void entriesPushTheirScreens();
    void doubleTapOnAClassOnlyChoosesIt_data();
    void doubleTapOnAClassOnlyChoosesIt();
    void doubleTapOnTheAvatarOpensThePersonalCentreOnly_data();
    void doubleTapOnTheAvatarOpensThePersonalCentreOnly();
    void logOutLeavesHomeAndSignIn();
    void logOutLetsClosedCamerasGo();
    void logOutWithAPasswordThatCannotGo_data();
    void logOutWithAPasswordThatCannotGo();
    void signInAgainClosesTheCameraOverIt();
    void signInAgainClosesTheQuestionOverIt_data();
    void signInAgainClosesTheQuestionOverIt();
    void schoolNameIsShownAsText();
    void classNameAndNoticeCountAreText();

private:
    // Signs in and plays the camera screen's one camera, whose stream its
    // server holds unanswered: the screen and its player, once the player
    // has asked for the stream.
    void playHeldCamera(CameraManageViewController **screen, QPointer<MoviePlayerViewController> *player);
    // Signed in elsewhere: `app` raises its alert, she taps 是, and the
    // remembered password signs her in again (sign-in number `signIns` + 1)
    // and takes the stack back to the home screen.
    void signInAgainFromTheAlert(AppDelegate &app, int signIns);
};

void TestHomeScreen::layout_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("pad");
    QTest::addColumn<double>("s");
    QTest::newRow("phone 360x640") << QSize(360, 640) << false << 1.0;
    QTest::newRow("phone 720x1280") << QSize(720, 1280) << false << 2.0;
    QTest::newRow("pad 1000x1400") << QSize(1000, 1400) << true << 2.0;
}

// Positions count from the top of the screen, status strip and bar included.
void TestHomeScreen::layout()
{
    QFETCH(QSize, screen);
    QFETCH(bool, pad);
    QFETCH(double, s);
    AppSettings::instance().idiom = pad ? AppSettings::Idiom::Pad : AppSettings::Idiom::Phone;
    startApp(screen);
    signIn();
    QCOMPARE(m_vc->Scale(), s);
    auto at = [this](QWidget *w) { return QRect(w->mapTo(m_window, QPoint(0, 0)), w->size()); };
    const int side = int(120 * s);
    QCOMPARE(at(m_vc->BNoti()), QRect(int(25 * s), int(64 + 25 * s), side, side));
    QCOMPARE(at(m_vc->BSCAssignment()), QRect(int(155 * s), int(64 + 25 * s), side, side));
    QCOMPARE(at(m_vc->BSCContact()), QRect(int(25 * s), int(64 + 155 * s), side, side));
    QCOMPARE(at(m_vc->BClassCircle()), QRect(int(155 * s), int(64 + 155 * s), side, side));
    QCOMPARE(at(m_vc->BSCSignIn()), QRect(int(25 * s), int(64 + 285 * s), side, side));
    QCOMPARE(at(m_vc->BTreasury()), QRect(int(155 * s), int(64 + 285 * s), side, side));
    QCOMPARE(at(m_vc->PersonalCenterBtn()),
             QRect(screen.width() - int(65 * s), int(64 + 25 * s), int(45 * s), int(45 * s)));
    QCOMPARE(at(m_vc->CameraBtn()).topLeft(), QPoint(screen.width() - int(65 * s), int(64 + 90 * s)));
    QCOMPARE(at(m_vc->NotiNum()).topLeft() - at(m_vc->BNoti()).topLeft(), QPoint(side - 25, 5));
    if (screen == QSize(360, 640)) {
        // The values as the phone shows them.
        QCOMPARE(at(m_vc->BNoti()).topLeft(), QPoint(25, 89));
        QCOMPARE(at(m_vc->BSCSignIn()).topLeft(), QPoint(25, 349));
        QCOMPARE(at(m_vc->PersonalCenterBtn()), QRect(295, 89, 45, 45));
    }
    // The school name sits between the last row and the bottom of the screen.
    const QRect school = at(m_vc->schoolTxt());
    QVERIFY(school.top() > at(m_vc->BTreasury()).bottom());
    QVERIFY(school.bottom() < screen.height());
    // The title is larger on a pad, in the title view and in the bar.
    QCOMPARE(m_vc->TitleView()->titleText()->font().pixelSize(), pad ? 24 : 18);
    QCOMPARE(m_nav->navigationBar()->titleFont().pixelSize(), pad ? 24 : 18);
    QVERIFY(m_nav->navigationBar()->titleFont().bold());
    QCOMPARE(m_nav->navigationBar()->titleColor(), QColor(Qt::white));
}

// Under the sign-in screen the home screen waits: no count is asked for
// with a token that does not exist yet, and nothing is shown.
void TestHomeScreen::nothingIsAskedBeforeSignIn()
{
    startApp();
    QVERIFY(qobject_cast<LoginPageViewController *>(m_nav->topViewController()));
    QCOMPARE(m_nav->viewControllers().size(), 2);
    QTest::qWait(50);
    QCOMPARE(m_server->count(QStringLiteral("Common.action?getInitAllMessageCount")), 0);
    QCOMPARE(m_server->count(QStringLiteral("TeacherInfo.action?getTeacherInfoV2")), 0);
    QCOMPARE(m_server->count(QStringLiteral("Common.action?getChatToken")), 0);
    QVERIFY(!m_vc->NotiNum()->isVisibleTo(m_vc));
    QVERIFY(!m_vc->ContactNum());
}

void TestHomeScreen::firstSignInDownloadsTeacherInfoAndOffersTheClasses()
{
    startApp();
    QCOMPARE(m_vc->TitleView()->text(), s("选择班级"));
    QCOMPARE(m_vc->schoolTxt()->text(), ViewController::placeholderSchoolName());
    QVERIFY(!m_vc->CameraBtn()->isVisibleTo(m_vc));
    QVERIFY(m_vc->PicView()->pixmap().isNull()); // no portrait before the first sign-in

    // Touches stay off until the teacher information has arrived.
    m_server->route(QStringLiteral("TeacherInfo.action?getTeacherInfoV2"),
                    Action::heldUntil(QStringLiteral("info"), Action::gzipJson(teacherInfo())));
    auto *login = qobject_cast<LoginPageViewController *>(m_nav->topViewController());
    QVERIFY(login);
    QTest::keyClicks(login->TF_account, QStringLiteral("t01"));
    QTest::keyClicks(login->TF_password, QStringLiteral("secret"));
    QTest::mouseClick(login->Btn_login, Qt::LeftButton);
    QTRY_COMPARE(m_nav->viewControllers().size(), 1);
    QVERIFY(!m_vc->isUserInteractionEnabled());
    m_server->release(QStringLiteral("info"));
    QTRY_VERIFY(m_vc->isUserInteractionEnabled());
    QVERIFY(m_statuses.contains(s("下载用户信息...")));

    // The file keeps the whole reply, every key included.
    QCOMPARE(PlistFile::read(infoPath()).toMap(), teacherInfo().toVariantMap());
    QCOMPARE(m_vc->schoolTxt()->text(), s("向阳花幼儿园"));
    QCOMPARE(ModifyMode::shareModify().schoolInf.schoolName.text(), s("向阳花幼儿园"));
    // A teacher without a portrait gets the stand-in picture.
    QVERIFY(!m_vc->PicView()->pixmap().isNull());

    // Nothing remembered: the chooser asks, and only a choice lets it go.
    ClassSelectView *chooser = m_vc->classSelectView();
    QVERIFY(chooser);
    QTRY_VERIFY(chooser->isVisible());
    QCOMPARE(chooser->ClassSelectTableView()->rowCount(), 2);
    QTest::mouseClick(chooser->dimmingControl(), Qt::LeftButton, {}, QPoint(5, 100));
    QVERIFY(chooser->isVisible());
    QCOMPARE(m_server->count(QStringLiteral("TeacherInfo.action?getUsersStudentList")), 0);

    tapRow(chooser->ClassSelectTableView(), s("大一班"));
    QTRY_VERIFY(!m_vc->classSelectView());
    QCOMPARE(m_vc->TitleView()->text(), s("大一班"));
    QCOMPARE(UserDefaults::standard().string(QStringLiteral("choseclassId")), QStringLiteral("5"));
    QCOMPARE(ModifyMode::shareModify().selectedClassId, QStringLiteral("5"));
    QTRY_COMPARE(m_server->count(QStringLiteral("TeacherInfo.action?getUsersStudentList")), 1);
    QCOMPARE(
        m_server->last(QStringLiteral("TeacherInfo.action?getUsersStudentList"))->queryValue(QStringLiteral("classId")),
        QStringLiteral("5"));
    QTRY_COMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("refreshother")), 1);

    // A second sign-in ("Relogin" signs in again by itself) finds the file:
    // no overlay, and the remembered class is taken without asking.
    m_statuses.clear();
    NotificationCenter::defaultCenter().post(QStringLiteral("Relogin"));
    QTRY_COMPARE(m_server->count(QStringLiteral("TeacherInfo.action?getTeacherInfoV2")), 2);
    QTRY_COMPARE(m_nav->viewControllers().size(), 1);
    QTRY_VERIFY(m_vc->isUserInteractionEnabled());
    QVERIFY(!m_statuses.contains(s("下载用户信息...")));
    QVERIFY(!m_vc->classSelectView());
    QCOMPARE(m_vc->TitleView()->text(), s("大一班"));
}

void TestHomeScreen::rememberedClassDecidesTheChooser_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<bool>("asks");
    QTest::newRow("one of the classes") << QStringLiteral("6") << false;
    QTest::newRow("another teacher's class") << QStringLiteral("99") << true;
    QTest::newRow("empty") << QString() << true;
}

void TestHomeScreen::rememberedClassDecidesTheChooser()
{
    QFETCH(QString, remembered);
    QFETCH(bool, asks);
    UserDefaults::standard().setValue(QStringLiteral("choseclassId"), remembered);
    startApp();
    signIn();
    QCOMPARE(m_vc->classSelectView() != nullptr, asks);
    if (!asks) {
        QCOMPARE(m_vc->TitleView()->text(), s("中二班"));
        QCOMPARE(ModifyMode::shareModify().selectedClassId, QStringLiteral("6"));
    } else {
        QCOMPARE(m_vc->TitleView()->text(), s("选择班级"));
    }
    // Taking the remembered class fetches no chat partners.
    QTRY_COMPARE(m_server->count(QStringLiteral("Common.action?getCameraList")), 1);
    QCOMPARE(m_server->count(QStringLiteral("TeacherInfo.action?getUsersStudentList")), 0);
}

void TestHomeScreen::refusedTeacherInfoKeepsTheFile_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    QTest::newRow("server error") << QStringLiteral("10001") << s("服务器异常");
    QTest::newRow("other code") << QStringLiteral("3") << QString();
}

// A refused reply carries no teacher information and must not replace the
// classes kept from the last sign-in.
void TestHomeScreen::refusedTeacherInfoKeepsTheFile()
{
    QFETCH(QString, code);
    QFETCH(QString, shown);
    QVERIFY(QDir().mkpath(QFileInfo(infoPath()).path()));
    const QVariantMap before = teacherInfo().toVariantMap();
    QVERIFY(PlistFile::write(infoPath(), before));
    UserDefaults::standard().setValue(QStringLiteral("choseclassId"), QStringLiteral("5"));
    m_server->route(QStringLiteral("TeacherInfo.action?getTeacherInfoV2"),
                    Action::gzipJson(QJsonObject{{QStringLiteral("errorCode"), code}}));
    startApp();
    signIn();
    QCOMPARE(PlistFile::read(infoPath()).toMap(), before);
    if (!shown.isEmpty())
        QCOMPARE(ProgressHUD::shared().lastError(), shown);
    // The class choice works from the kept file.
    QCOMPARE(m_vc->TitleView()->text(), s("大一班"));
    QCOMPARE(m_vc->schoolTxt()->text(), ViewController::placeholderSchoolName());
}

void TestHomeScreen::teacherInfoWithoutAnObject_data()
{
    QTest::addColumn<QString>("reply");
    QTest::newRow("transport failure") << QStringLiteral("failure");
    QTest::newRow("not packed") << QStringLiteral("plain");
    QTest::newRow("not JSON") << QStringLiteral("garbage");
}

// Without teacher information the file keeps the last sign-in's classes. A
// failed request stops the set-up there; a reply that gives no object still
// empties the school name, asks for the cameras and offers the kept classes.
void TestHomeScreen::teacherInfoWithoutAnObject()
{
    QFETCH(QString, reply);
    QVERIFY(QDir().mkpath(QFileInfo(infoPath()).path()));
    const QVariantMap before = teacherInfo().toVariantMap();
    QVERIFY(PlistFile::write(infoPath(), before));
    const QString route = QStringLiteral("TeacherInfo.action?getTeacherInfoV2");
    if (reply == QLatin1String("failure"))
        m_server->route(route, Action::status(500));
    else if (reply == QLatin1String("plain"))
        m_server->route(route, Action::bytes(QByteArrayLiteral("{\"schoolName\":\"x\"}")));
    else
        m_server->route(route, Action::gzipJson(QByteArrayLiteral("<html>busy</html>")));
    startApp();
    signIn();
    QCOMPARE(PlistFile::read(infoPath()).toMap(), before);
    if (reply == QLatin1String("failure")) {
        QCOMPARE(m_errors, QStringList{s("请求失败：服务器返回 500")});
        QCOMPARE(m_vc->schoolTxt()->text(), ViewController::placeholderSchoolName());
        QVERIFY(!m_vc->classSelectView());
        QTest::qWait(50);
        QCOMPARE(m_server->count(QStringLiteral("Common.action?getCameraList")), 0);
    } else {
        QCOMPARE(m_vc->schoolTxt()->text(), QString());
        QTRY_COMPARE(m_server->count(QStringLiteral("Common.action?getCameraList")), 1);
        QVERIFY(m_vc->classSelectView());
        QCOMPARE(m_vc->classSelectView()->ClassSelectTableView()->rowCount(), 2);
    }
}

void TestHomeScreen::oversizedTeacherInfoFails_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("keptFile");
    QTest::newRow("a long string, first sign-in") << QStringLiteral("string") << false;
    QTest::newRow("many classes") << QStringLiteral("classes") << true;
    QTest::newRow("blanks before an object") << QStringLiteral("blanks") << true;
    QTest::newRow("packed body past the reply ceiling") << QStringLiteral("body") << false;
}

// A reply too large to take fails as a lost connection does: the reason in
// the overlay, touches on again, the school and the file as they were, and
// neither a class choice nor the camera list follows.
void TestHomeScreen::oversizedTeacherInfoFails()
{
    QFETCH(QString, reply);
    QFETCH(bool, keptFile);
    const int ceiling = 64 * 1024;
    AppSettings::instance().maxUnpackedBytes = ceiling;
    AppSettings::instance().maxReplyBytes = ceiling;
    const QVariantMap before = teacherInfo().toVariantMap();
    if (keptFile) {
        QVERIFY(QDir().mkpath(QFileInfo(infoPath()).path()));
        QVERIFY(PlistFile::write(infoPath(), before));
    }
    QJsonObject info = teacherInfo();
    const QString route = QStringLiteral("TeacherInfo.action?getTeacherInfoV2");
    if (reply == QLatin1String("string")) {
        info.insert(QStringLiteral("schoolName"), QString(ceiling, QLatin1Char('x')));
        m_server->route(route, Action::gzipJson(info));
    } else if (reply == QLatin1String("classes")) {
        QJsonArray classes;
        for (int i = 0; i < 3000; ++i)
            classes.append(QJsonObject{{QStringLiteral("classId"), QString::number(1000 + i)},
                                       {QStringLiteral("className"), s("班级%1").arg(i)},
                                       {QStringLiteral("studentList"), QJsonArray()}});
        info.insert(QStringLiteral("classList"), classes);
        m_server->route(route, Action::gzipJson(info));
    } else if (reply == QLatin1String("blanks")) { // JSON, were it unpacked whole
        m_server->route(route, Action::gzipJson(QByteArray(ceiling, ' ') + QJsonDocument(info).toJson()));
    } else {
        m_server->route(route, Action::bytes(QByteArray(ceiling + 1, ' ')));
    }
    startApp();
    signIn();
    QTRY_VERIFY(m_errors.contains(s("数据过大")));
    QVERIFY(m_vc->isUserInteractionEnabled());
    QVERIFY(!m_vc->classSelectView());
    QCOMPARE(m_vc->TitleView()->text(), s("选择班级"));
    QCOMPARE(m_vc->schoolTxt()->text(), ViewController::placeholderSchoolName());
    if (keptFile)
        QCOMPARE(PlistFile::read(infoPath()).toMap(), before);
    else
        QVERIFY(!QFile::exists(infoPath()));
    // Every call has answered: a camera list asked for would show here.
    QTRY_COMPARE(RequestOperation::running(), 0);
    QCOMPARE(m_server->count(QStringLiteral("Common.action?getCameraList")), 0);
}

void TestHomeScreen::teacherInfoFile_data()
{
    QTest::addColumn<bool>("writable");
    QTest::newRow("a null in one child") << true;
    QTest::newRow("file cannot be written") << false;
}

// A JSON null is kept as empty text, so the file is written and the classes
// are offered; a file that cannot be written is logged as a failure.
void TestHomeScreen::teacherInfoFile()
{
    QFETCH(bool, writable);
    QByteArray text = QJsonDocument(teacherInfo()).toJson(QJsonDocument::Compact);
    text.replace("\"portraitUrl\":\"\"", "\"portraitUrl\":null");
    QVERIFY(text.contains("null"));
    m_server->route(QStringLiteral("TeacherInfo.action?getTeacherInfoV2"), Action::gzipJson(text));
    if (!writable) {
        QVERIFY(QDir().mkpath(infoPath())); // a folder where the file belongs
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot open")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^下载用户信息失败")));
    }
    startApp();
    signIn();
    QTRY_VERIFY(m_vc->classSelectView());
    QCOMPARE(m_vc->schoolTxt()->text(), s("向阳花幼儿园"));
    if (!writable) {
        QCOMPARE(m_vc->classSelectView()->ClassSelectTableView()->rowCount(), 0);
        // The teacher learns that the device could not keep the reply.
        QVERIFY(m_errors.contains(s("无法写入文件")));
        return;
    }
    QVERIFY(!m_errors.contains(s("无法写入文件")));
    QCOMPARE(m_vc->classSelectView()->ClassSelectTableView()->rowCount(), 2);
    const QVariantMap stored = PlistFile::read(infoPath()).toMap();
    QCOMPARE(stored, teacherInfo().toVariantMap()); // the null came back as ""
}

void TestHomeScreen::cameraButtonFollowsViewingRights_data()
{
    QTest::addColumn<int>("canView");
    QTest::newRow("may view") << 1;
    QTest::newRow("may not") << 0;
}

void TestHomeScreen::cameraButtonFollowsViewingRights()
{
    QFETCH(int, canView);
    m_server->route(QStringLiteral("Common.action?getCameraList"), Action::json(cameras(canView)));
    startApp();
    signIn();
    QTRY_COMPARE(m_server->count(QStringLiteral("Common.action?getCameraList")), 1);
    if (canView == 1) {
        QTRY_VERIFY(m_vc->CameraBtn()->isVisible());
        QTest::mouseClick(m_vc->CameraBtn(), Qt::LeftButton);
        QCOMPARE(m_nav->topViewController()->navigationItem()->title(), s("看宝宝"));
    } else {
        QTest::qWait(50);
        QVERIFY(!m_vc->CameraBtn()->isVisible());
    }
}

void TestHomeScreen::unreadNoticeBadge_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("visible");
    QTest::newRow("three") << unread(QStringLiteral("0"), QStringLiteral("3")) << QStringLiteral("3") << true;
    QTest::newRow("none") << unread(QStringLiteral("0"), QStringLiteral("0")) << QStringLiteral("0") << false;
    QTest::newRow("server error") << unread(QStringLiteral("10001"), QStringLiteral("3")) << QStringLiteral("0")
                                  << false;
    QTest::newRow("no code") << QJsonObject{{QStringLiteral("notificationCount"), QStringLiteral("3")}}
                             << QStringLiteral("0") << false;
    QTest::newRow("not a number") << unread(QStringLiteral("0"), QStringLiteral("abc")) << QStringLiteral("abc")
                                  << false;
}

void TestHomeScreen::unreadNoticeBadge()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, count);
    QFETCH(bool, visible);
    m_server->route(QStringLiteral("Common.action?getInitAllMessageCount"),
                    Action::json(unread(QStringLiteral("0"), QStringLiteral("7"))));
    startApp();
    signIn();
    QTRY_VERIFY(m_vc->NotiNum()->isVisible());
    QCOMPARE(m_vc->NotiNum()->text(), QStringLiteral("7"));
    QCOMPARE(
        m_server->last(QStringLiteral("Common.action?getInitAllMessageCount"))->queryValue(QStringLiteral("tokenId")),
        QStringLiteral("tok1"));
    // Coming back to the home screen counts again.
    m_server->route(QStringLiteral("Common.action?getInitAllMessageCount"), Action::json(reply));
    QTest::mouseClick(m_vc->BSCSignIn(), Qt::LeftButton);
    m_nav->popViewController(false);
    QTRY_COMPARE(m_vc->NoticeNumToRead(), count);
    QCOMPARE(m_vc->NotiNum()->isVisible(), visible);
    if (visible)
        QCOMPARE(m_vc->NotiNum()->text(), count);
    QVERIFY(AlertView::openAlerts().isEmpty());
}

void TestHomeScreen::unreadNoticeFailureShowsAnAlert()
{
    m_server->route(QStringLiteral("Common.action?getInitAllMessageCount"),
                    Action::json(unread(QStringLiteral("0"), QStringLiteral("3"))));
    startApp();
    signIn();
    QTRY_VERIFY(m_vc->NotiNum()->isVisible());
    m_server->route(QStringLiteral("Common.action?getInitAllMessageCount"), Action::status(500));
    m_vc->GetNoticeNumToRead();
    QTRY_COMPARE(AlertView::openAlerts().size(), 1);
    AlertView *alert = AlertView::openAlerts().first();
    QCOMPARE(alert->title(), s("未读通知"));
    QCOMPARE(alert->message(), s("请求失败了"));
    QCOMPARE(alert->buttonTitles(), QStringList{QStringLiteral("OK")});
    // The badge keeps what it showed.
    QVERIFY(m_vc->NotiNum()->isVisible());
    QCOMPARE(m_vc->NotiNum()->text(), QStringLiteral("3"));
}

void TestHomeScreen::titleTapTogglesTheDropDown_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<bool>("closes");
    QTest::newRow("class remembered") << QStringLiteral("5") << true;
    QTest::newRow("nothing remembered") << QString() << false;
}

void TestHomeScreen::titleTapTogglesTheDropDown()
{
    QFETCH(QString, remembered);
    QFETCH(bool, closes);
    startApp();
    signIn();
    if (ClassSelectView *chooser = m_vc->classSelectView())
        chooser->deleteLater(); // the drop-down is what this test is about
    QTRY_VERIFY(!m_vc->classSelectView());
    UserDefaults::standard().setValue(QStringLiteral("choseclassId"), remembered);

    QPushButton *title = m_vc->TitleView()->tapArea();
    QTest::mouseClick(title, Qt::LeftButton);
    ManageClassView *dropDown = m_vc->ChoseClassVC();
    QVERIFY(dropDown);
    QVERIFY(dropDown->isVisible());
    QVERIFY(dropDown->ishow());
    QCOMPARE(dropDown->MClassTableView()->rowCount(), 2);
    // It spans the screen as the phone counts it; the bar stays uncovered.
    QCOMPARE(QRect(dropDown->mapTo(m_window, QPoint(0, 0)), dropDown->size()), QRect(0, 0, 360, 640));
    QCOMPARE(QRect(dropDown->panel()->mapTo(m_window, QPoint(0, 0)), dropDown->panel()->size()),
             QRectF(36, 121.6, 295.2, 384).toRect());
    QCOMPARE(m_window->childAt(m_vc->TitleView()->tapArea()->mapTo(m_window, QPoint(5, 5))),
             m_vc->TitleView()->tapArea());
    QTest::mouseClick(title, Qt::LeftButton);
    QCOMPARE(dropDown->isVisible(), !closes);
    QCOMPARE(dropDown->ishow(), !closes);
    if (closes) {
        // A third tap shows the same drop-down again.
        QTest::mouseClick(title, Qt::LeftButton);
        QCOMPARE(m_vc->ChoseClassVC(), dropDown);
        QVERIFY(dropDown->isVisible());
    }
    // A row makes its class current and closes the drop-down in any case.
    tapRow(dropDown->MClassTableView(), s("中二班"));
    QVERIFY(!dropDown->isVisible());
    QCOMPARE(m_vc->TitleView()->text(), s("中二班"));
    QCOMPARE(UserDefaults::standard().string(QStringLiteral("choseclassId")), QStringLiteral("6"));
    QTRY_COMPARE(m_server->count(QStringLiteral("TeacherInfo.action?getUsersStudentList")), 1);
}

void TestHomeScreen::manageButtonOpensThatRowsClass()
{
    UserDefaults::standard().setValue(QStringLiteral("choseclassId"), QStringLiteral("5"));
    startApp();
    signIn();
    QTest::mouseClick(m_vc->TitleView()->tapArea(), Qt::LeftButton);
    ManageClassView *dropDown = m_vc->ChoseClassVC();
    QVERIFY(dropDown);
    QTableWidget *table = dropDown->MClassTableView();
    for (int row = 0; row < table->rowCount(); ++row) {
        auto *cell = qobject_cast<MCTableViewCell *>(table->cellWidget(row, 0));
        QVERIFY(cell);
        if (cell->textLabel()->text() != s("中二班"))
            continue;
        QTest::mouseClick(cell->MCButton(), Qt::LeftButton);
        auto *screen = qobject_cast<ManageClassViewController *>(m_nav->topViewController());
        QVERIFY(screen);
        QCOMPARE(screen->myClass()->classId.text(), QStringLiteral("6"));
        QCOMPARE(screen->navigationItem()->title(), s("班级管理"));
        QVERIFY(!dropDown->ishow());
        // Managing a class does not change the current one.
        QCOMPARE(ModifyMode::shareModify().selectedClassId, QStringLiteral("5"));
        return;
    }
    QFAIL("no row for class 6");
}

void TestHomeScreen::entriesPushTheirScreens_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("screens"); // on the stack afterwards
    QTest::newRow("notices") << QStringLiteral("BNoti") << s("通知") << 2;
    QTest::newRow("assignments") << QStringLiteral("BSCAssignment") << s("我的任务") << 2;
    QTest::newRow("contacts") << QStringLiteral("BSCContact") << s("家校联系") << 2;
    QTest::newRow("class circle") << QStringLiteral("BClassCircle") << s("班级圈") << 2;
    QTest::newRow("attendance") << QStringLiteral("BSCSignIn") << s("到园记录") << 2;
    // The library's entry pushes its tab screen at once.
    QTest::newRow("library") << QStringLiteral("BTreasury") << s("宝库") << 3;
    QTest::newRow("avatar") << QStringLiteral("PersonalCenterBtn") << s("个人中心") << 2;
}

void TestHomeScreen::entriesPushTheirScreens()
{
    QFETCH(QString, entry);
    QFETCH(QString, title);
    QFETCH(int, screens);
    UserDefaults::standard().setValue(QStringLiteral("choseclassId"), QStringLiteral("5"));
    startApp();
    signIn();
    // Each entry as the settled home screen has it: the chat connected and
    // its list kept (on a busy machine that may come after the sign-in).
    QTRY_VERIFY(m_vc->chatListViewController());
    auto *button = m_vc->findChild<QPushButton *>(entry);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_nav->viewControllers().size(), screens);
    QCOMPARE(m_nav->topViewController()->navigationItem()->title(), title);
}

void TestHomeScreen::doubleTapOnAClassOnlyChoosesIt_data()
{
    QTest::addColumn<bool>("dropDown"); // the title's drop-down, else 请选择班级 after the sign-in
    QTest::addColumn<QString>("className");
    QTest::addColumn<double>("across"); // where along the row, as a part of its width
    QTest::addColumn<int>("gap");
    QTest::addColumn<QString>("entry"); // the home screen's entry beneath
    QTest::addColumn<QString>("title"); // and the screen it opens
    QTest::newRow("请选择班级, 大一班 at its left, 60 ms")
        << false << s("大一班") << 0.15 << 60 << QStringLiteral("BNoti") << s("通知");
    QTest::newRow("请选择班级, 大一班 at its middle, 250 ms")
        << false << s("大一班") << 0.6 << 250 << QStringLiteral("BSCAssignment") << s("我的任务");
    QTest::newRow("请选择班级, 中二班 at its left, 250 ms")
        << false << s("中二班") << 0.15 << 250 << QStringLiteral("BSCContact") << s("家校联系");
    QTest::newRow("请选择班级, 中二班 at its middle, 60 ms")
        << false << s("中二班") << 0.6 << 60 << QStringLiteral("BClassCircle") << s("班级圈");
    QTest::newRow("drop-down, 中二班 at its left, 60 ms")
        << true << s("中二班") << 0.15 << 60 << QStringLiteral("BSCContact") << s("家校联系");
    QTest::newRow("drop-down, 大一班 at its middle, 250 ms")
        << true << s("大一班") << 0.5 << 250 << QStringLiteral("BSCAssignment") << s("我的任务");
}

// A class of 请选择班级 or of the title's drop-down tapped twice: the first
// tap chooses it and the chooser goes; the second lands on the home
// screen's entry beneath, which she has not seen yet. Nothing is opened; a
// tap there later opens it.
void TestHomeScreen::doubleTapOnAClassOnlyChoosesIt()
{
    QFETCH(bool, dropDown);
    QFETCH(QString, className);
    QFETCH(double, across);
    QFETCH(int, gap);
    QFETCH(QString, entry);
    QFETCH(QString, title);
    if (dropDown)
        UserDefaults::standard().setValue(QStringLiteral("choseclassId"), QStringLiteral("6"));
    startApp();
    signIn();
    QTRY_VERIFY(m_vc->chatListViewController());
    QPointer<PopupPanelView> chooser;
    QTableWidget *table = nullptr;
    if (dropDown) {
        QTest::mouseClick(m_vc->TitleView()->tapArea(), Qt::LeftButton);
        ManageClassView *list = m_vc->ChoseClassVC();
        QVERIFY(list && list->isVisible());
        chooser = list;
        table = list->MClassTableView();
    } else {
        ClassSelectView *list = m_vc->classSelectView();
        QVERIFY(list);
        QTRY_VERIFY(!list->findChild<QPropertyAnimation *>()); // grown whole
        chooser = list;
        table = list->ClassSelectTableView();
    }
    int row = 0;
    const auto rowText = [table](int row) {
        if (const QTableWidgetItem *item = table->item(row, 0))
            return item->text();
        const QWidget *cell = table->cellWidget(row, 0);
        const auto *label = cell ? cell->findChild<QLabel *>(QStringLiteral("textLabel")) : nullptr;
        return label ? label->text() : QString();
    };
    while (row < table->rowCount() && rowText(row) != className)
        ++row;
    QVERIFY(row < table->rowCount());
    const QRect r = table->visualRect(table->model()->index(row, 0));
    const QPoint point = table->viewport()->mapTo(m_window, QPoint(r.left() + int(r.width() * across), r.center().y()));
    QVERIFY(screen_test::landsOn(m_window, point, table));
    auto *beneath = m_vc->findChild<QPushButton *>(entry);
    QVERIFY(beneath);
    QVERIFY(QRect(beneath->mapTo(m_window, QPoint(0, 0)), beneath->size()).contains(point));

    screen_test::quickTaps(m_window, {point, point}, gap);
    QCOMPARE(m_vc->TitleView()->text(), className);
    QCOMPARE(m_nav->viewControllers().size(), 1);
    QTRY_VERIFY(!chooser || !chooser->isVisible());
    QVERIFY(screen_test::landsOn(m_window, point, beneath));
    QCOMPARE(m_nav->viewControllers().size(), 1);

    screen_test::stampedTap(m_window, point, QTest::lastMouseTimestamp + 50);
    QCOMPARE(m_nav->viewControllers().size(), 2);
    QCOMPARE(m_nav->topViewController()->navigationItem()->title(), title);
}

void TestHomeScreen::doubleTapOnTheAvatarOpensThePersonalCentreOnly_data()
{
    QTest::addColumn<int>("gap");
    QTest::newRow("60 ms apart") << 60;
    QTest::newRow("250 ms apart") << 250;
}

// The avatar tapped twice: the second tap lands on 个人中心's 个人信息,
// which she has not seen yet, and opens nothing; a tap there later does.
void TestHomeScreen::doubleTapOnTheAvatarOpensThePersonalCentreOnly()
{
    QFETCH(int, gap);
    UserDefaults::standard().setValue(QStringLiteral("choseclassId"), QStringLiteral("5"));
    startApp();
    signIn();
    QTRY_VERIFY(m_vc->chatListViewController());
    QWidget *avatar = m_vc->PersonalCenterBtn();
    const QPoint point = avatar->mapTo(m_window, avatar->rect().center());
    screen_test::quickTaps(m_window, {point, point}, gap);
    QCOMPARE(screen_test::stackTitles(m_nav), (QStringList{m_vc->navigationItem()->title(), s("个人中心")}));

    screen_test::stampedTap(m_window, point, QTest::lastMouseTimestamp + 50);
    QCOMPARE(m_nav->topViewController()->navigationItem()->title(), s("个人信息"));
    QCOMPARE(m_nav->viewControllers().size(), 3);
}

void TestHomeScreen::logOutLeavesHomeAndSignIn()
{
    startApp();
    signIn();
    auto *store = static_cast<MemoryCredentialStore *>(&CredentialStore::shared());
    QTRY_COMPARE(store->storedPassword(), QStringLiteral("secret"));
    const QString httpCache = m_home->path() + QStringLiteral("/Library/Caches/http");
    QVERIFY(QDir().mkpath(httpCache + QStringLiteral("/data8")));
    QFile cached(httpCache + QStringLiteral("/data8/picture.d"));
    QVERIFY(cached.open(QIODevice::WriteOnly));
    cached.close();
    QTest::mouseClick(m_vc->PersonalCenterBtn(), Qt::LeftButton);
    auto *settings = qobject_cast<SettingViewController *>(m_nav->topViewController());
    QVERIFY(settings);
    tapRow(settings->STableView(), s("退出登录"));
    QTRY_COMPARE(m_nav->viewControllers().size(), 2);
    QCOMPARE(m_nav->viewControllers().first(), m_vc.data());
    QVERIFY(qobject_cast<LoginPageViewController *>(m_nav->topViewController()));
    QTRY_COMPARE(store->storedPassword(), QString());
    QCOMPARE(UserDefaults::standard().string(QStringLiteral("account")), QStringLiteral("t01"));
    // The HTTP cache goes with the log-out (an empty one comes back with the
    // next request).
    QVERIFY(!cached.exists());
    // The sign-in screen waits with the account filled in.
    auto *login = qobject_cast<LoginPageViewController *>(m_nav->topViewController());
    QTRY_COMPARE(login->TF_account->text(), QStringLiteral("t01"));
    QCOMPARE(login->TF_password->text(), QString());
    QTest::qWait(50);
    QCOMPARE(m_server->count(QStringLiteral("TeacherLogin.action?iosLogin")), 1);
}

// A keyring that will not let the remembered password go: the sign-out
// still leaves her at the sign-in screen, with the account and no password,
// tells her, and neither it nor the next start signs her in with it. On a
// disk that is full, or fills up while the defaults are saved (which may
// cut them short unnoticed), she is told that a start may still sign her
// in, never the promise.
void TestHomeScreen::logOutWithAPasswordThatCannotGo_data()
{
    QTest::addColumn<QString>("disk");
    QTest::addColumn<QString>("message");
    QTest::newRow("keyring refuses") << "roomy" << s("未能删除记住的密码，本机不会再用它自动登录");
    QTest::newRow("keyring refuses, disk full") << "full" << s("未能删除记住的密码，下次启动时可能仍会用它自动登录");
    QTest::newRow("keyring refuses, room for the defaults as they are")
        << "as they are" << s("未能删除记住的密码，下次启动时可能仍会用它自动登录");
}

void TestHomeScreen::logOutWithAPasswordThatCannotGo()
{
    QFETCH(QString, disk);
    QFETCH(QString, message);
    UserDefaults::standard().setValue(QStringLiteral("choseclassId"), QStringLiteral("5"));
    startApp();
    signIn();
    auto *store = static_cast<MemoryCredentialStore *>(&CredentialStore::shared());
    QTRY_COMPARE(store->storedPassword(), QStringLiteral("secret"));
    store->setEmptyingFails(true);
    const int signIns = m_server->count(QStringLiteral("TeacherLogin.action?iosLogin"));

    screen_test::tapAt(m_vc->PersonalCenterBtn(), m_vc->PersonalCenterBtn()->rect().center());
    auto *settings = qobject_cast<SettingViewController *>(m_nav->topViewController());
    QVERIFY(settings);
    {
        std::optional<FullDisk> full;
        if (disk == QLatin1String("full")) {
            full.emplace(0);
        } else if (disk == QLatin1String("as they are")) {
            // Other settings of the app make the defaults longer than the
            // lock file that a save writes beside them.
            UserDefaults &defaults = UserDefaults::standard();
            defaults.setValue(QStringLiteral("otherSettings"), QString(1024, QLatin1Char('x')));
            full.emplace(QFileInfo(defaults.filePath()).size());
        }
        tapRow(settings->STableView(), s("退出登录"));
        QTRY_VERIFY(AlertView::findOpen(message));
    }
    QCOMPARE(AlertView::openAlerts().size(), 1);
    QCOMPARE(store->storedPassword(), QStringLiteral("secret"));
    auto *login = qobject_cast<LoginPageViewController *>(m_nav->topViewController());
    QVERIFY(login);
    QTRY_COMPARE(login->TF_account->text(), QStringLiteral("t01"));
    QCOMPARE(login->TF_password->text(), QString());
    QCOMPARE(m_server->count(QStringLiteral("TeacherLogin.action?iosLogin")), signIns);
    AlertView::findOpen(message)->clickButton(s("确定"));
    if (disk != QLatin1String("roomy"))
        return;

    // The next start: the sign-in screen waits with the account alone.
    restartApp();
    login = qobject_cast<LoginPageViewController *>(m_nav->topViewController());
    QVERIFY(login);
    QTRY_COMPARE(login->TF_account->text(), QStringLiteral("t01"));
    QCOMPARE(login->TF_password->text(), QString());
    // She signs in herself, remembering it: the next start signs her in.
    QTest::keyClicks(login->TF_password, QStringLiteral("secret"));
    QTest::mouseClick(login->Btn_login, Qt::LeftButton);
    QTRY_COMPARE(m_nav->viewControllers().size(), 1);
    QCOMPARE(m_server->count(QStringLiteral("TeacherLogin.action?iosLogin")), signIns + 1);
    QTRY_COMPARE(m_server->count(QStringLiteral("TeacherInfo.action?getTeacherInfoV2")), 2);
    restartApp();
    QTRY_COMPARE(m_server->count(QStringLiteral("TeacherLogin.action?iosLogin")), signIns + 2);
}

// A camera closed while its server answers nothing is kept, unseen, for a
// moment after "完成"; a log-out lets it go at once: nothing of it stays.
void TestHomeScreen::playHeldCamera(CameraManageViewController **screen, QPointer<MoviePlayerViewController> *player)
{
    QJsonObject list = cameras(1);
    QJsonObject cam = list.value(QStringLiteral("cameraList")).toArray().first().toObject();
    cam[QStringLiteral("cameraUrl")] = m_server->baseUrl() + QStringLiteral("/velmora/camera/1.mp4");
    list[QStringLiteral("cameraList")] = QJsonArray{cam};
    m_server->route(QStringLiteral("Common.action?getCameraList"), Action::json(list));
    m_server->routePath(QStringLiteral("/velmora/camera/1.mp4"), Action::heldUntil(QStringLiteral("camera"), {}));
    UserDefaults::standard().setValue(QStringLiteral("choseclassId"), QStringLiteral("5"));
    startApp();
    signIn();
    QTRY_VERIFY(m_vc->CameraBtn()->isVisible());
    screen_test::tapAt(m_vc->CameraBtn(), m_vc->CameraBtn()->rect().center());
    *screen = qobject_cast<CameraManageViewController *>(m_nav->topViewController());
    QVERIFY(*screen);
    TileGridView *grid = (*screen)->collectionView();
    screen_test::tapAt(grid->widget(), grid->frameAt(0).center().toPoint());
    *player = qobject_cast<MoviePlayerViewController *>((*screen)->presentedViewController());
    QVERIFY(*player);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->count(QStringLiteral("/velmora/camera/1.mp4")), 1, 20000);
}

void TestHomeScreen::logOutLetsClosedCamerasGo()
{
    CameraManageViewController *screen = nullptr;
    QPointer<MoviePlayerViewController> player;
    playHeldCamera(&screen, &player);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(player->doneButton()->isVisible());
    screen_test::tapAt(player->doneButton(), player->doneButton()->rect().center());
    QVERIFY(!screen->presentedViewController());
    QVERIFY(player);
    QCOMPARE(MoviePlayerViewController::closingCount(), 1);

    m_nav->popToRootViewController(false);
    QTest::mouseClick(m_vc->PersonalCenterBtn(), Qt::LeftButton);
    auto *settings = qobject_cast<SettingViewController *>(m_nav->topViewController());
    QVERIFY(settings);
    tapRow(settings->STableView(), s("退出登录"));
    QTRY_VERIFY(qobject_cast<LoginPageViewController *>(m_nav->topViewController()));
    QCOMPARE(MoviePlayerViewController::closingCount(), 0);
    QTRY_VERIFY(!player);
    m_server->release(QStringLiteral("camera"));
}

// Signed in elsewhere while a camera plays: "是" signs her in again at once
// with the remembered password, under the player, and the stack goes back
// to the home screen. The player goes with the camera screen that opened
// it (its stream cut off, its media kept unseen for the closing time), and
// the home screen is hers again.
void TestHomeScreen::signInAgainClosesTheCameraOverIt()
{
    CameraManageViewController *screen = nullptr;
    QPointer<MoviePlayerViewController> player;
    playHeldCamera(&screen, &player);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(static_cast<MemoryCredentialStore *>(&CredentialStore::shared())->storedPassword(),
             QStringLiteral("secret"));
    const QUrl relayed = player->moviePlayer()->source();
    const int signIns = m_server->count(QStringLiteral("TeacherLogin.action?iosLogin"));

    AppDelegate app;
    signInAgainFromTheAlert(app, signIns);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(m_nav->presentedViewController(), nullptr);
    QVERIFY(m_vc->isOnScreen());
    QTRY_VERIFY(!player);
    QCOMPARE(MoviePlayerViewController::closingCount(), 1);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(relayed.port()));
    QVERIFY(!socket.waitForConnected(5000));
    QTRY_VERIFY(m_vc->isUserInteractionEnabled());
    screen_test::tapAt(m_vc->PersonalCenterBtn(), m_vc->PersonalCenterBtn()->rect().center());
    QVERIFY(qobject_cast<SettingViewController *>(m_nav->topViewController()));
    QTRY_COMPARE_WITH_TIMEOUT(MoviePlayerViewController::closingCount(), 0,
                              MoviePlayerViewController::closingHoldMs + 2000);
    m_server->release(QStringLiteral("camera"));
}

void TestHomeScreen::signInAgainFromTheAlert(AppDelegate &app, int signIns)
{
    app.onConnectionStatusChanged(6);
    AlertView *alert = AlertView::findOpen(s("您的账号在其他终端登录,您已下线,是否重新登录！"));
    QVERIFY(alert);
    QPushButton *yes = nullptr;
    for (QPushButton *button : alert->findChildren<QPushButton *>())
        if (button->text() == s("是"))
            yes = button;
    QVERIFY(yes);
    // Her finger comes once nothing moves in any more (a sheet under the
    // alert may still be rising).
    QTRY_VERIFY(!InputGate::isComingIn(yes));
    screen_test::tapAt(yes, yes->rect().center());
    QTRY_COMPARE(m_server->count(QStringLiteral("TeacherLogin.action?iosLogin")), signIns + 1);
    QTRY_COMPARE(m_nav->viewControllers().size(), 1);
}

void TestHomeScreen::signInAgainClosesTheQuestionOverIt_data()
{
    QTest::addColumn<QString>("screen");
    // 删除主题? under her post, while a pull to refresh waits for the server.
    QTest::newRow("class circle") << QStringLiteral("BClassCircle");
    // 清空缓存's question; no request runs.
    QTest::newRow("settings") << QStringLiteral("PersonalCenterBtn");
}

// Signed in elsewhere with a question up: "是" signs her in again with the
// remembered password and the stack goes back to the home screen. The
// question goes with the screen that asked it: nothing stays over the home
// screen, nothing is deleted, and the home screen takes her taps. The
// refresh sent before she signed in again, refused its old token, says
// nothing of her new session.
void TestHomeScreen::signInAgainClosesTheQuestionOverIt()
{
    QFETCH(QString, screen);
    // However the test ends, the refresh answers before the app closes.
    const auto answerRefresh = qScopeGuard([this] { m_server->release(QStringLiteral("refresh")); });
    const QString feed = QStringLiteral("Common.action?refreshClassSnsMessage");
    const QJsonObject post{{QStringLiteral("messageId"), QStringLiteral("71")},
                           {QStringLiteral("content"), s("春游照片")},
                           {QStringLiteral("creatorName"), QStringLiteral("t01")},
                           {QStringLiteral("creatorId"), QStringLiteral("100001")},
                           {QStringLiteral("createTime"), QStringLiteral("2015-05-01 08:30")},
                           {QStringLiteral("messageType"), 0}};
    m_server->routeSequence(feed, {Action::json(QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")},
                                                            {QStringLiteral("classId"), QStringLiteral("5")},
                                                            {QStringLiteral("clsMsgInfoList"), QJsonArray{post}}}),
                                   Action::heldUntil(QStringLiteral("refresh"),
                                                     Action::json(QByteArrayLiteral(R"({"errorCode":"10005"})")))});
    m_server->route(QStringLiteral("Common.action?deleteClsMsg"),
                    Action::json(QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")}}));
    // The second sign-in gives a new token.
    m_server->routeSequence(QStringLiteral("TeacherLogin.action?iosLogin"),
                            {signedIn(QStringLiteral("tok1")), signedIn(QStringLiteral("tok2"))});
    UserDefaults::standard().setValue(QStringLiteral("choseclassId"), QStringLiteral("5"));
    startApp();
    signIn();
    QTRY_COMPARE(static_cast<MemoryCredentialStore *>(&CredentialStore::shared())->storedPassword(),
                 QStringLiteral("secret"));
    const QString database = StringHelper::getSqlitePath(QStringLiteral("t01"));

    auto *entry = m_vc->findChild<QPushButton *>(screen);
    screen_test::tapAt(entry, entry->rect().center());
    QPointer<BaseViewController> asker = m_nav->topViewController();
    QPointer<QWidget> question;
    if (auto *circle = qobject_cast<WXViewController *>(asker.data())) {
        QTRY_COMPARE(circle->tableDataSource().size(), 1);
        QTRY_VERIFY(circle->CCMainTable()->cellForRow(0));
        QWidget *viewport = circle->CCMainTable()->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(160, 100));
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(viewport, QPoint(160, 100 + 20 * i));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(160, 180));
        QVERIFY(circle->CCRefreshHeader()->isRefreshing());
        QTRY_COMPARE(m_server->count(feed), 2);
        auto *cell = qobject_cast<ClassCircleTableViewCell *>(circle->CCMainTable()->cellForRow(0));
        QVERIFY(cell && cell->userDeleteBtn()->isVisible());
        screen_test::tapAt(cell->userDeleteBtn(), cell->userDeleteBtn()->rect().center());
        question = ActionSheet::findOpen(s("删除主题?"));
    } else {
        auto *settings = qobject_cast<SettingViewController *>(asker.data());
        QVERIFY(settings);
        QVERIFY(QFile::exists(database));
        tapRow(settings->STableView(), s("清空缓存"));
        question = AlertView::findOpen(s("未上传的批改也会被删除，确定清除吗？"));
    }
    QVERIFY(question);
    const int signIns = m_server->count(QStringLiteral("TeacherLogin.action?iosLogin"));

    AppDelegate app;
    signInAgainFromTheAlert(app, signIns);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(Helper::shareHelper().tokenId.text(), QStringLiteral("tok2"));

    QVERIFY(m_vc->isOnScreen());
    QVERIFY(ActionSheet::openSheets().isEmpty());
    QVERIFY(AlertView::openAlerts().isEmpty());
    QTRY_VERIFY(!question);
    if (asker) {
        // Alive while its refresh runs: its answer, a refusal of the token it
        // went with, raises nothing.
        m_server->release(QStringLiteral("refresh"));
        QTRY_VERIFY(!asker);
    }
    QCOMPARE(m_server->count(QStringLiteral("Common.action?deleteClsMsg")), 0);
    QVERIFY(QFile::exists(database));
    QVERIFY(AlertView::openAlerts().isEmpty());
    QCOMPARE(Helper::shareHelper().tokenId.text(), QStringLiteral("tok2"));
    QCOMPARE(m_server->count(QStringLiteral("TeacherLogin.action?iosLogin")), signIns + 1);

    QTRY_VERIFY(m_vc->isUserInteractionEnabled());
    screen_test::tapAt(m_vc->PersonalCenterBtn(), m_vc->PersonalCenterBtn()->rect().center());
    QVERIFY(qobject_cast<SettingViewController *>(m_nav->topViewController()));
}

// The school name is the server's text: markup in it is shown, not obeyed
// (no picture fetched from elsewhere, no link, no styling).
void TestHomeScreen::schoolNameIsShownAsText()
{
    QJsonObject info = teacherInfo();
    const QString name = QStringLiteral("<img src=\"http://127.0.0.2/x.png\"><b>向阳花</b>");
    info.insert(QStringLiteral("schoolName"), name);
    m_server->route(QStringLiteral("TeacherInfo.action?getTeacherInfoV2"), Action::gzipJson(info));
    startApp();
    signIn();
    QTRY_VERIFY(m_vc->classSelectView());
    QCOMPARE(m_vc->schoolTxt()->text(), name);
    QCOMPARE(m_vc->schoolTxt()->textFormat(), Qt::PlainText);
}

// A class name with markup is drawn with its tags in the title, not bold;
// the server's notice count likewise shows as sent.
void TestHomeScreen::classNameAndNoticeCountAreText()
{
    QJsonObject info = teacherInfo();
    QJsonArray classes = info.value(QStringLiteral("classList")).toArray();
    QJsonObject first = classes.at(0).toObject();
    const QString name = QStringLiteral("<b>大班</b>");
    first.insert(QStringLiteral("className"), name);
    classes.replace(0, first);
    info.insert(QStringLiteral("classList"), classes);
    m_server->route(QStringLiteral("TeacherInfo.action?getTeacherInfoV2"), Action::gzipJson(info));
    const QString count = QStringLiteral("3<img src=\"http://127.0.0.2/x.png\">");
    m_server->route(QStringLiteral("Common.action?getInitAllMessageCount"),
                    Action::json(unread(QStringLiteral("0"), count)));
    UserDefaults::standard().setValue(QStringLiteral("choseclassId"), QStringLiteral("5"));
    startApp();
    signIn();

    QLabel *title = m_vc->TitleView()->titleText();
    QCOMPARE(title->text(), name);
    QCOMPARE(title->textFormat(), Qt::PlainText);
    const int drawn = screen_test::inkWidth(title);
    const int words = QFontMetrics(title->font()).horizontalAdvance(s("大班"));
    QVERIFY2(drawn > words * 3 / 2, qPrintable(QStringLiteral("%1 px drawn, %2 px of words").arg(drawn).arg(words)));

    QTRY_VERIFY(m_vc->NotiNum()->isVisibleTo(m_vc));
    QCOMPARE(m_vc->NotiNum()->text(), count);
    QCOMPARE(m_vc->NotiNum()->textFormat(), Qt::PlainText);
}

QTEST_MAIN(TestHomeScreen)
#include "tst_homescreen.moc"
