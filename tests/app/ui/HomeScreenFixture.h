// Shared set-up of the home screen tests: a scripted server answering the
// sign-in and the set-up that follows it (teacher information with classes
// 5 "大一班" and 6 "中二班", cameras, unread count, chat token, partner list),
// a home folder, a fake instant-messaging service, and an app window whose
// navigation stack starts with the home screen under the sign-in screen.
#pragma once
#include "support/TestServer.h"
#include "support/ui/Pointer.h"
#include "administration/ui/ManageClassView.h"
#include "administration/ui/ManageClassViewController.h"
#include "administration/ui/MCTableViewCell.h"
#include "app/ui/ClassSelectView.h"
#include "app/ui/ViewController.h"
#include "communication/ui/ChatListViewController.h"
#include "core/Helper.h"
#include "session/ModifyMode.h"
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
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "session/ui/LoginPageViewController.h"
#include "session/ui/SettingViewController.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using Action = TestServer::Action;

namespace home_test {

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

    QStringList tokens;
};

inline QJsonObject child(const QString &id, const QString &name, const QString &classId)
{
    return QJsonObject{{QStringLiteral("studentId"), id},          {QStringLiteral("studentName"), name},
                       {QStringLiteral("portraitUrl"), QString()}, {QStringLiteral("gender"), QStringLiteral("1")},
                       {QStringLiteral("classId"), classId},       {QStringLiteral("className"), QString()}};
}

// Teacher information with classes 5 "大一班" and 6 "中二班".
inline QJsonObject teacherInfo()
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

inline QJsonObject cameras(int canView)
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

inline QJsonObject unread(const QString &code, const QString &count)
{
    return QJsonObject{{QStringLiteral("errorCode"), code}, {QStringLiteral("notificationCount"), count}};
}

inline QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// An accepted sign-in that gives `token`.
inline Action signedIn(const QString &token)
{
    return Action::json(QJsonObject{{QStringLiteral("resultCode"), 1},
                                    {QStringLiteral("msg"), QStringLiteral("ok")},
                                    {QStringLiteral("tokenId"), token},
                                    {QStringLiteral("userId"), QStringLiteral("100001")},
                                    {QStringLiteral("userName"), QStringLiteral("t01")},
                                    {QStringLiteral("portraitUrl"), QString()},
                                    {QStringLiteral("thumbPortraitUrl"), QString()}});
}

// What she is asked once she has signed in elsewhere.
inline QString signedInElsewhereQuestion()
{
    return s("您的账号在其他终端登录,您已下线,是否重新登录！");
}

// A call refused because she signed in elsewhere.
inline QJsonObject refusal()
{
    return QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("10005")}};
}

// Taps the button `title` of `alert` where she sees it.
inline void tapButton(AlertView *alert, const QString &title)
{
    QVERIFY(alert);
    QPushButton *found = nullptr;
    for (QPushButton *button : alert->findChildren<QPushButton *>())
        if (button->text() == title)
            found = button;
    QVERIFY(found);
    screen_test::tapAt(found, found->rect().center());
}

class HomeScreenFixture : public QObject
{
protected:
    void setUpCase()
    {
        Dispatch::setDelayScale(0.01);
        ReplyHandlerUi::install();
        AppSettings::instance().idiom = AppSettings::Idiom::Phone;
        AppSettings::instance().shortTimeoutMs = 2000;
        connect(&ProgressHUD::shared(), &ProgressHUD::changed, this, [this] {
            if (ProgressHUD::shared().kind() == ProgressHUD::Kind::Status)
                m_statuses << ProgressHUD::shared().text();
            else if (ProgressHUD::shared().kind() == ProgressHUD::Kind::Error)
                m_errors << ProgressHUD::shared().text();
        });
    }

    void setUp()
    {
        m_server = std::make_unique<TestServer>();
        m_home = std::make_unique<QTemporaryDir>();
        AppSettings::instance().idiom = AppSettings::Idiom::Phone;
        AppSettings::instance().server = m_server->baseUrl();
        AppSettings::instance().home = m_home->path();
        AppSettings::instance().maxUnpackedBytes = AppSettings().maxUnpackedBytes;
        AppSettings::instance().maxReplyBytes = AppSettings().maxReplyBytes;
        CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
        freshProcess();

        m_server->route(QStringLiteral("TeacherLogin.action?iosLogin"), signedIn(QStringLiteral("tok1")));
        m_server->route(QStringLiteral("TeacherInfo.action?getTeacherInfoV2"), Action::gzipJson(teacherInfo()));
        m_server->route(QStringLiteral("Common.action?getInitAllMessageCount"),
                        Action::json(unread(QStringLiteral("0"), QStringLiteral("0"))));
        m_server->route(QStringLiteral("Common.action?getChatToken"),
                        Action::json(QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")},
                                                 {QStringLiteral("token"), QStringLiteral("chat+token/1")}}));
        m_server->route(QStringLiteral("Common.action?getCameraList"), Action::json(cameras(1)));
        m_server->route(QStringLiteral("TeacherInfo.action?getUsersStudentList"),
                        Action::json(QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")},
                                                 {QStringLiteral("studentList"),
                                                  QJsonArray{child(QStringLiteral("501"), QStringLiteral("王小明"),
                                                                   QStringLiteral("5"))}}}));
    }

    // What a new process starts with; the device's files, user defaults and
    // credential store stay.
    void freshProcess()
    {
        UserDefaults::standard().reload();
        HttpClient::resetCache();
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
        m_errors.clear();
    }

    void tearDown()
    {
        stopApp();
        m_server.reset();
    }

    // The app closed as a process ends; the server and the device stay.
    void stopApp()
    {
        for (AlertView *a : AlertView::openAlerts())
            a->dismiss();
        // Let every screen finish its requests before the window goes.
        if (m_vc)
            QTRY_COMPARE(Lifetime::holds(m_vc), 0);
        // (The kept chat list is held by the home screen itself.)
        // A screen may close and go while another one is waited for.
        if (m_nav) {
            QList<QPointer<BaseViewController>> screens;
            for (BaseViewController *c : m_nav->viewControllers())
                screens << c;
            for (const QPointer<BaseViewController> &c : screens)
                QTRY_VERIFY(!c || Lifetime::holds(c) == (m_vc && c == m_vc->chatListViewController() ? 1 : 0));
        }
        // Calls of no screen (the shared state's) answer here, not in the
        // next test, where a failure would show over its screens.
        QTRY_COMPARE(RequestOperation::running(), 0);
        delete m_window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        ProgressHUD::dismiss();
        ImKit::shared().resetForTesting();
    }

    // The app started again on the same device.
    void restartApp(QSize size = QSize(360, 640))
    {
        stopApp();
        freshProcess();
        startApp(size);
    }

    void startApp(QSize size = QSize(360, 640))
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
    void signIn()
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

    void tapRow(QTableWidget *table, const QString &text)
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

    QString infoPath() const { return m_home->path() + QStringLiteral("/Library/Caches/t01/t01_teaInfo.plist"); }

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_home;
    QPointer<AppWindow> m_window;
    QPointer<NavigationController> m_nav;
    QPointer<ViewController> m_vc;
    FakeImService *m_im = nullptr;
    QStringList m_statuses; // every status text the overlay showed
    QStringList m_errors;   // every error text the overlay showed
};

} // namespace home_test
