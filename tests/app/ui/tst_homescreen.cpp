// The home screen driven as a teacher drives it: signing in through the
// sign-in screen, the set-up that follows (teacher information, class
// choice, cameras, chat), the badges, the title's drop-down and the entries.
#include "support/TestServer.h"
#include "administration/ui/ManageClassView.h"
#include "administration/ui/ManageClassViewController.h"
#include "administration/ui/MCTableViewCell.h"
#include "app/ui/ClassSelectView.h"
#include "app/ui/ViewController.h"
#include "communication/ui/ChatListViewController.h"
#include "core/Helper.h"
#include "core/ModifyMode.h"
#include "core/PlistFile.h"
#include "core/RequestOperation.h"
#include "core/ui/ReplyHandlerUi.h"
#include "core/ui/TitleButtonView.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/ImKit.h"
#include "platform/Lifetime.h"
#include "platform/MemoryCredentialStore.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "session/ui/LoginPageViewController.h"
#include "session/ui/SettingViewController.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using Action = TestServer::Action;

namespace {

// The instant-messaging service as the kit sees it: every connect succeeds.
class FakeImService : public ImKitService
{
public:
    void connect(const QString &, const QString &token, ConnectCallbacks callbacks) override
    {
        tokens << token;
        callbacks.success(QStringLiteral("100001"));
    }
    void logout() override {}
    int totalUnreadCount() const override { return unread; }

    QStringList tokens;
    int unread = 0;
};

QJsonObject child(const QString &id, const QString &name, const QString &classId)
{
    return QJsonObject{{QStringLiteral("studentId"), id},          {QStringLiteral("studentName"), name},
                       {QStringLiteral("portraitUrl"), QString()}, {QStringLiteral("gender"), QStringLiteral("1")},
                       {QStringLiteral("classId"), classId},       {QStringLiteral("className"), QString()}};
}

// Teacher information with classes 5 "大一班" and 6 "中二班".
QJsonObject teacherInfo()
{
    const QJsonObject class5{{QStringLiteral("classId"), QStringLiteral("5")},
                             {QStringLiteral("className"), QStringLiteral("大一班")},
                             {QStringLiteral("studentList"),
                              QJsonArray{child(QStringLiteral("501"), QStringLiteral("王小明"), QStringLiteral("5"))}}};
    const QJsonObject class6{{QStringLiteral("classId"), QStringLiteral("6")},
                             {QStringLiteral("className"), QStringLiteral("中二班")},
                             {QStringLiteral("studentList"), QJsonArray()}};
    return QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")},
                       {QStringLiteral("schoolId"), QStringLiteral("1")},
                       {QStringLiteral("schoolName"), QStringLiteral("向阳花幼儿园")},
                       {QStringLiteral("headTeacher"), QStringLiteral("李晓梅")},
                       {QStringLiteral("classList"), QJsonArray{class5, class6}}};
}

QJsonObject cameras(int canView)
{
    const QJsonObject cam{{QStringLiteral("cameraId"), 1},
                          {QStringLiteral("cameraUrl"), QStringLiteral("rtmp://127.0.0.1/cam1")},
                          {QStringLiteral("clsId"), QStringLiteral("5")},
                          {QStringLiteral("schoolId"), QStringLiteral("1")},
                          {QStringLiteral("cameraName"), QStringLiteral("大一班教室")}};
    return QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")},
                       {QStringLiteral("canView"), canView},
                       {QStringLiteral("cameraList"), QJsonArray{cam}}};
}

QJsonObject unread(const QString &code, const QString &count)
{
    return QJsonObject{{QStringLiteral("errorCode"), code}, {QStringLiteral("notificationCount"), count}};
}

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

class TestHomeScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void layoutOnAPhone_data();
    void layoutOnAPhone();
    void firstSignInDownloadsTeacherInfoAndOffersTheClasses();
    void rememberedClassDecidesTheChooser_data();
    void rememberedClassDecidesTheChooser();
    void refusedTeacherInfoKeepsTheFile_data();
    void refusedTeacherInfoKeepsTheFile();
    void cameraButtonFollowsViewingRights_data();
    void cameraButtonFollowsViewingRights();
    void unreadNoticeBadge_data();
    void unreadNoticeBadge();
    void unreadNoticeFailureShowsAnAlert();
    void unreadChatBadge_data();
    void unreadChatBadge();
    void chatConnectsAndContactsKeepOneList();
    void titleTapTogglesTheDropDown_data();
    void titleTapTogglesTheDropDown();
    void manageButtonOpensThatRowsClass();
    void entriesPushTheirScreens_data();
    void entriesPushTheirScreens();
    void logOutLeavesHomeAndSignIn();

private:
    void startApp(QSize size = QSize(360, 640));
    void signIn();
    void tapRow(QTableWidget *table, const QString &text);
    QString infoPath() const;

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_home;
    QPointer<AppWindow> m_window;
    QPointer<NavigationController> m_nav;
    QPointer<ViewController> m_vc;
    FakeImService *m_im = nullptr;
    QStringList m_statuses; // every status text the overlay showed
};

void TestHomeScreen::initTestCase()
{
    Dispatch::setDelayScale(0.01);
    ReplyHandlerUi::install();
    AppSettings::instance().idiom = AppSettings::Idiom::Phone;
    AppSettings::instance().shortTimeoutMs = 2000;
    connect(&ProgressHUD::shared(), &ProgressHUD::changed, this, [this] {
        if (ProgressHUD::shared().kind() == ProgressHUD::Kind::Status)
            m_statuses << ProgressHUD::shared().text();
    });
}

void TestHomeScreen::init()
{
    m_server = std::make_unique<TestServer>();
    m_home = std::make_unique<QTemporaryDir>();
    AppSettings::instance().server = m_server->baseUrl();
    AppSettings::instance().home = m_home->path();
    UserDefaults::standard().reload();
    HttpClient::resetCache();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    Helper::shareHelper() = Helper();
    ModifyMode &state = ModifyMode::shareModify();
    state.selectedClassId.clear();
    state.classListDic.clear();
    state.ChatArr.clear();
    state.CamArr.clear();
    state.schoolInf = SchoolMode();
    ImKit::shared().resetForTesting();
    auto service = std::make_unique<FakeImService>();
    m_im = service.get();
    ImKit::shared().setService(std::move(service));
    NotificationCenter::defaultCenter().resetCounts();
    m_statuses.clear();

    m_server->route(QStringLiteral("TeacherLogin.action?iosLogin"),
                    Action::json(QJsonObject{{QStringLiteral("resultCode"), 1},
                                             {QStringLiteral("msg"), QStringLiteral("ok")},
                                             {QStringLiteral("tokenId"), QStringLiteral("tok1")},
                                             {QStringLiteral("userId"), QStringLiteral("100001")},
                                             {QStringLiteral("userName"), QStringLiteral("t01")},
                                             {QStringLiteral("portraitUrl"), QString()},
                                             {QStringLiteral("thumbPortraitUrl"), QString()}}));
    m_server->route(QStringLiteral("TeacherInfo.action?getTeacherInfoV2"), Action::gzipJson(teacherInfo()));
    m_server->route(QStringLiteral("Common.action?getInitAllMessageCount"),
                    Action::json(unread(QStringLiteral("0"), QStringLiteral("0"))));
    m_server->route(QStringLiteral("Common.action?getChatToken"),
                    Action::json(QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")},
                                             {QStringLiteral("token"), QStringLiteral("chat+token/1")}}));
    m_server->route(QStringLiteral("Common.action?getCameraList"), Action::json(cameras(1)));
    m_server->route(QStringLiteral("TeacherInfo.action?getUsersStudentList"),
                    Action::json(QJsonObject{
                        {QStringLiteral("errorCode"), QStringLiteral("0")},
                        {QStringLiteral("studentList"),
                         QJsonArray{child(QStringLiteral("501"), QStringLiteral("王小明"), QStringLiteral("5"))}}}));
}

void TestHomeScreen::cleanup()
{
    for (AlertView *a : AlertView::openAlerts())
        a->dismiss();
    // Let every screen finish its requests before the window goes.
    if (m_vc)
        QTRY_COMPARE(Lifetime::holds(m_vc), 0);
    // (The kept chat list is held by the home screen itself.)
    if (m_nav)
        for (BaseViewController *c : m_nav->viewControllers())
            QTRY_COMPARE(Lifetime::holds(c), m_vc && c == m_vc->chatListViewController() ? 1 : 0);
    delete m_window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ProgressHUD::dismiss();
    ImKit::shared().resetForTesting();
    m_server.reset();
}

void TestHomeScreen::startApp(QSize size)
{
    m_window = new AppWindow(size);
    m_vc = new ViewController;
    m_nav = new NavigationController(m_vc);
    m_window->setRootViewController(m_nav);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

// Signs in as t01 on the sign-in screen that lies over the home screen and
// waits until the teacher information has been taken up.
void TestHomeScreen::signIn()
{
    auto *login = qobject_cast<LoginPageViewController *>(m_nav->topViewController());
    QVERIFY(login);
    const int infos = m_server->count(QStringLiteral("TeacherInfo.action?getTeacherInfoV2"));
    if (login->TF_account->text().isEmpty()) {
        QTest::keyClicks(login->TF_account, QStringLiteral("t01"));
        QTest::keyClicks(login->TF_password, QStringLiteral("secret"));
        QTest::mouseClick(login->Btn_login, Qt::LeftButton);
    }
    QTRY_COMPARE(m_nav->viewControllers().size(), 1);
    QTRY_COMPARE(m_server->count(QStringLiteral("TeacherInfo.action?getTeacherInfoV2")), infos + 1);
    QTRY_VERIFY(m_vc->isUserInteractionEnabled());
}

void TestHomeScreen::tapRow(QTableWidget *table, const QString &text)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *item = table->item(row, 0);
        QWidget *cell = table->cellWidget(row, 0);
        const auto *cellText = cell ? cell->findChild<QLabel *>(QStringLiteral("textLabel")) : nullptr;
        if ((item && item->text() == text) || (cellText && cellText->text() == text)) {
            // Tapped where the teacher sees it, so whatever lies on top gets it.
            const QRect r = table->visualRect(table->model()->index(row, 0));
            const QPoint p = table->viewport()->mapTo(m_window, r.topLeft() + QPoint(10, r.height() / 2));
            QWidget *target = m_window->childAt(p);
            QVERIFY(target);
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(m_window, p));
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no row %1").arg(text)));
}

QString TestHomeScreen::infoPath() const
{
    return m_home->path() + QStringLiteral("/Library/Caches/t01/t01_teaInfo.plist");
}

void TestHomeScreen::layoutOnAPhone_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<double>("s");
    QTest::newRow("360x640") << QSize(360, 640) << 1.0;
    QTest::newRow("720x1280") << QSize(720, 1280) << 2.0;
}

// Positions count from the top of the screen, status strip and bar included.
void TestHomeScreen::layoutOnAPhone()
{
    QFETCH(QSize, screen);
    QFETCH(double, s);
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
}

void TestHomeScreen::firstSignInDownloadsTeacherInfoAndOffersTheClasses()
{
    startApp();
    QCOMPARE(m_vc->TitleView()->text(), s("选择班级"));
    QCOMPARE(m_vc->schoolTxt()->text(), ViewController::placeholderSchoolName());
    QVERIFY(!m_vc->CameraBtn()->isVisibleTo(m_vc));

    // Touches stay off until the teacher information has arrived.
    m_server->route(QStringLiteral("TeacherInfo.action?getTeacherInfoV2"),
                    Action::delayed(200, Action::gzipJson(teacherInfo())));
    auto *login = qobject_cast<LoginPageViewController *>(m_nav->topViewController());
    QVERIFY(login);
    QTest::keyClicks(login->TF_account, QStringLiteral("t01"));
    QTest::keyClicks(login->TF_password, QStringLiteral("secret"));
    QTest::mouseClick(login->Btn_login, Qt::LeftButton);
    QTRY_COMPARE(m_nav->viewControllers().size(), 1);
    QVERIFY(!m_vc->isUserInteractionEnabled());
    QTRY_VERIFY(m_vc->isUserInteractionEnabled());
    QVERIFY(m_statuses.contains(s("下载用户信息...")));

    // The file keeps the whole reply, every key included.
    QCOMPARE(PlistFile::read(infoPath()).toMap(), teacherInfo().toVariantMap());
    QCOMPARE(m_vc->schoolTxt()->text(), s("向阳花幼儿园"));
    QCOMPARE(ModifyMode::shareModify().schoolInf.schoolName.text(), s("向阳花幼儿园"));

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

void TestHomeScreen::unreadChatBadge_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("twelve") << 12;
}

void TestHomeScreen::unreadChatBadge()
{
    QFETCH(int, count);
    m_im->unread = count;
    startApp();
    QVERIFY(!m_vc->ContactNum());
    signIn();
    // The chat connection announces itself with "ChatNum".
    QTRY_VERIFY(m_vc->ContactNum());
    QCOMPARE(m_vc->ContactNum()->text(), QString::number(count));
    QCOMPARE(m_vc->ContactNum()->isVisible(), count > 0);
    QCOMPARE(m_vc->ContactNum()->parentWidget(), m_vc->NumView());
    // A received message counts again; the old badge gives way.
    m_im->unread = count + 1;
    QPointer<QLabel> old = m_vc->ContactNum();
    ImKit::shared().reportMessageReceived(ImMessage{}, 0);
    QTRY_COMPARE(m_vc->ContactNum()->text(), QString::number(count + 1));
    QTRY_VERIFY(!old);
    QCOMPARE(m_vc->NumView()->findChildren<QLabel *>().size(), 1);
}

void TestHomeScreen::chatConnectsAndContactsKeepOneList()
{
    startApp();
    signIn();
    QTRY_COMPARE(m_im->tokens, QStringList{QStringLiteral("chat+token/1")});
    QCOMPARE(m_server->last(QStringLiteral("Common.action?getChatToken"))->queryValue(QStringLiteral("tokenId")),
             QStringLiteral("tok1"));
    QTRY_VERIFY(m_vc->chatListViewController());
    QPointer<ChatListViewController> list = m_vc->chatListViewController();
    ImUserInfo me;
    QVERIFY(ImKit::shared().cachedUserInfo(QStringLiteral("100001"), &me));
    QCOMPARE(me.name, QStringLiteral("t01"));

    // The contacts entry pushes the kept list, also after it was popped.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(m_vc->BSCContact(), Qt::LeftButton);
        QCOMPARE(m_nav->topViewController(), list.data());
        m_nav->popViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(list);
    }

    // A later sign-in connects again and keeps the new list; the old one goes.
    NotificationCenter::defaultCenter().post(QStringLiteral("Relogin"));
    QTRY_COMPARE(m_im->tokens.size(), 2);
    QTRY_VERIFY(m_vc->chatListViewController() != list.data());
    QTRY_VERIFY(!list);
    QVERIFY(m_vc->chatListViewController());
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
    QTest::newRow("notices") << QStringLiteral("BNoti") << s("通知");
    QTest::newRow("assignments") << QStringLiteral("BSCAssignment") << s("我的任务");
    QTest::newRow("contacts") << QStringLiteral("BSCContact") << s("家校联系");
    QTest::newRow("class circle") << QStringLiteral("BClassCircle") << s("班级圈");
    QTest::newRow("attendance") << QStringLiteral("BSCSignIn") << s("到园记录");
    QTest::newRow("library") << QStringLiteral("BTreasury") << s("宝库");
    QTest::newRow("avatar") << QStringLiteral("PersonalCenterBtn") << s("个人中心");
}

void TestHomeScreen::entriesPushTheirScreens()
{
    QFETCH(QString, entry);
    QFETCH(QString, title);
    UserDefaults::standard().setValue(QStringLiteral("choseclassId"), QStringLiteral("5"));
    startApp();
    signIn();
    auto *button = m_vc->findChild<QPushButton *>(entry);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(m_nav->viewControllers().size(), 2);
    QCOMPARE(m_nav->topViewController()->navigationItem()->title(), title);
}

void TestHomeScreen::logOutLeavesHomeAndSignIn()
{
    startApp();
    signIn();
    auto *store = static_cast<MemoryCredentialStore *>(&CredentialStore::shared());
    QTRY_COMPARE(store->storedPassword(), QStringLiteral("secret"));
    QTest::mouseClick(m_vc->PersonalCenterBtn(), Qt::LeftButton);
    auto *settings = qobject_cast<SettingViewController *>(m_nav->topViewController());
    QVERIFY(settings);
    tapRow(settings->STableView(), s("退出登录"));
    QTRY_COMPARE(m_nav->viewControllers().size(), 2);
    QCOMPARE(m_nav->viewControllers().first(), m_vc.data());
    QVERIFY(qobject_cast<LoginPageViewController *>(m_nav->topViewController()));
    QTRY_COMPARE(store->storedPassword(), QString());
    QCOMPARE(UserDefaults::standard().string(QStringLiteral("account")), QStringLiteral("t01"));
    // The sign-in screen waits with the account filled in.
    auto *login = qobject_cast<LoginPageViewController *>(m_nav->topViewController());
    QTRY_COMPARE(login->TF_account->text(), QStringLiteral("t01"));
    QCOMPARE(login->TF_password->text(), QString());
    QTest::qWait(50);
    QCOMPARE(m_server->count(QStringLiteral("TeacherLogin.action?iosLogin")), 1);
}

QTEST_MAIN(TestHomeScreen)
#include "tst_homescreen.moc"
