/*
 * The home screen. viewDidLoad builds, all scaled to the screen width, a grid of six entry
 * buttons, an avatar button, a camera button and the school name, and then pushes the sign-in
 * screen. Notifications drive the rest. A sign-in downloads the teacher information, which is
 * decoded on a worker and then sets the school, asks for the camera list and settles the class,
 * and it connects the chat kit. A sign-out ends the chat, clears the saved password and shows
 * sign-in again. The class comes from the remembered id, or else from a ClassSelectView whose
 * choice returns through ChangeClassWithClassId. A single chat list is kept across pushes through
 * Lifetime.
 */
#include "app/ui/ViewController.h"

#include "administration/ui/AttendanceViewController.h"
#include "administration/ui/CameraManageViewController.h"
#include "administration/ui/ManageClassView.h"
#include "administration/ui/ManageClassViewController.h"
#include "app/ui/ClassSelectView.h"
#include "assignments/ui/AssignmentListViewController.h"
#include "communication/ui/ChatListViewController.h"
#include "communication/ui/NoticeMViewController.h"
#include "communication/ui/WXViewController.h"
#include "core/ApiUrl.h"
#include "core/CommonTools.h"
#include "core/Helper.h"
#include "core/ImageCache.h"
#include "core/JsonValue.h"
#include "session/ModifyMode.h"
#include "core/PlistFile.h"
#include "core/Reply.h"
#include "core/ReplyHandler.h"
#include "core/RequestOperation.h"
#include "core/StringHelper.h"
#include "core/ui/Common.h"
#include "core/ui/ReplyHandlerUi.h"
#include "core/ui/TitleButtonView.h"
#include "library/ui/TreasuryViewController.h"
#include "platform/AppSettings.h"
#include "platform/CredentialStore.h"
#include "platform/Dispatch.h"
#include "platform/Lifetime.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "session/ui/LoginPageViewController.h"
#include "session/ui/SettingViewController.h"

#include <QDir>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>

// This sits outside the anonymous namespace because Q_INIT_RESOURCE cannot be used inside a
// namespace. The constructor calls it through a function-local static.
static int registerHomeImages()
{
    Q_INIT_RESOURCE(app_images);
    return 1;
}

namespace {

Q_LOGGING_CATEGORY(lcHome, "tc.app.home")

const QString kChoseClassId = QStringLiteral("choseclassId");
// This base duration is passed through Dispatch::scaled when the chooser animation starts.
constexpr int kChooserGrowMs = 80;

// Releases the home screen's hold on a chat list it no longer keeps. A list
// that is still on the navigation stack is let go once it has left it (the
// stack then destroys it); one that was never shown is destroyed here.
void letGoOfChatList(ChatListViewController *list)
{
    if (!list)
        return;
    // The guard covers the case where the list is destroyed before a deferred finish runs.
    const QPointer<ChatListViewController> guard(list);
    auto finish = [guard] {
        if (!guard)
            return;
        Lifetime::release(guard);
        // The list is deleted only when nothing owns it: it has no parent and no navigation
        // controller.
        if (guard && !guard->parent() && !guard->navigationController())
            guard->deleteLater();
    };
    NavigationController *nav = list->navigationController();
    // A list that is not on any stack is let go at once.
    if (!nav || !nav->viewControllers().contains(list)) {
        finish();
        return;
    }
    // The connection lives on the heap so that the handler can disconnect itself and free it after
    // its one successful run.
    auto *connection = new QMetaObject::Connection;
    *connection = QObject::connect(nav, &NavigationController::stackChanged, list, [guard, nav, finish, connection] {
        // stackChanged fires on every push and pop. The handler waits until a change leaves this
        // list off the stack.
        if (guard && nav->viewControllers().contains(guard.data()))
            return;
        QObject::disconnect(*connection);
        delete connection;
        finish();
    });
}

} // namespace

ViewController::ViewController(QWidget *parent) : BaseViewController(parent)
{
    // The static makes the resource register once per process, however many home screens are
    // built.
    static const int once = registerHomeImages();
    Q_UNUSED(once);
}

ViewController::~ViewController()
{
    ImKit &kit = ImKit::shared();
    // Each kit hook is cleared only if it still points here, so a hook set by another object is
    // left in place.
    if (kit.receiveMessageDelegate() == this)
        kit.setReceiveMessageDelegate(nullptr);
    if (kit.userInfoDataSource() == this)
        kit.setUserInfoDataSource(nullptr);
    letGoOfChatList(m_chatList);
}

int ViewController::topInset()
{
    // The height above the view's own area: the status bar plus the navigation bar.
    return AppWindow::statusBarHeight() + NavigationBar::barHeight();
}

ManageClassView *ViewController::ChoseClassVC() const
{
    return m_choseClassVC;
}
ClassSelectView *ViewController::classSelectView() const
{
    return m_classSelectView;
}
QLabel *ViewController::ContactNum() const
{
    return m_contactNum;
}
ChatListViewController *ViewController::chatListViewController() const
{
    return m_chatList;
}

QString ViewController::placeholderSchoolName()
{
    return QStringLiteral("我的幼儿园");
}

QSize ViewController::screenSize() const
{
    // The window that holds this view comes first, then the current window, then the size from
    // settings when no window exists yet.
    if (const AppWindow *window = AppWindow::forWidget(this))
        return window->size();
    if (const AppWindow *window = AppWindow::current())
        return window->size();
    return AppSettings::instance().effectiveSize();
}

void ViewController::viewDidLoad()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Each name maps to a handler. Sign-in, re-login and sign-out drive the session; the others
    // refresh the portrait, the chat badge, the talkers' kit info and the camera button.
    center.addObserver(this, QStringLiteral("__loginSuccess_not"), [this] { LoginSuccess(); });
    center.addObserver(this, QStringLiteral("Relogin"), [this] { ReLogin(); });
    center.addObserver(this, QStringLiteral("__logout_not"), [this] { OutLogin(); });
    center.addObserver(this, QStringLiteral("refreshpic"), [this] {
        refreshUserId();
        showPortrait();
    });
    center.addObserver(this, QStringLiteral("ChatNum"), [this] { GetChatNumToRead(); });
    center.addObserver(this, QStringLiteral("refreshother"), [this] { refreshTalkerId(); });
    center.addObserver(this, QStringLiteral("getcamlistok"), [this] { GetCamListOk(); });

    navigationItem()->setTitle(QStringLiteral("主页"));
    const QSize screen = screenSize();
    const bool pad = AppSettings::instance().isPad();
    // Every size on this screen is multiplied by s. A 720 px wide phone gives 720 / 360 = 2.0, so
    // a 120 * s entry button is 240 px square.
    m_scale = screen.width() / (pad ? 500.0 : 360.0);
    const double s = m_scale;

    m_background = Common::imageNamed(QStringLiteral("Bg_MainPage.png"));
    // With no size yet this does nothing; resizeEvent applies the background once the view has a
    // size.
    applyBackground();

    // These pointers to shared singletons are used by every later handler. Nothing below may run
    // before viewDidLoad.
    shareHelp = &Helper::shareHelper();
    shareModify = &ModifyMode::shareModify();
    UserSite = &UserDefaults::standard();
    ImKit::shared().setReceiveMessageDelegate(this);
    // Read marks change the count too.
    connect(&ImKit::shared(), &ImKit::unreadCountChanged, this, [this] {
        // The chat badge is redrawn only after it first exists, that is after the chat has
        // connected.
        if (m_contactNum)
            GetChatNumToRead();
    });

    m_titleView = new TitleButtonView(QRect(0, 0, screen.width(), NavigationBar::barHeight()), this);
    m_titleView->Title(QStringLiteral("选择班级"));
    navigationItem()->setTitleView(m_titleView);
    // Before the screen is on a stack there is no navigation bar, and the title font is left
    // unset.
    if (NavigationController *nav = navigationController()) {
        QFont titleFont;
        titleFont.setBold(true);
        titleFont.setPixelSize(pad ? 24 : 18);
        nav->navigationBar()->setTitleTextAttributes(Qt::white, titleFont);
    }

    // The avatar, with the settings mark over the portrait.
    m_personalCenterBtn = new QPushButton(this);
    m_personalCenterBtn->setObjectName(QStringLiteral("PersonalCenterBtn"));
    // 45 * s square and 65 * s from the right edge, at the same height as the first row of entry
    // buttons (64 + 25 * s).
    const QRectF avatar(screen.width() - 65 * s, viewY(64 + 25 * s), 45 * s, 45 * s);
    m_personalCenterBtn->setGeometry(avatar.toRect());
    m_personalCenterBtn->setFocusPolicy(Qt::NoFocus);
    m_personalCenterBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(QPointF(0, 0), avatar.size()), 5, 5);
    // The mask rounds the corners by 5 px, and clicks outside the mask do not reach the button.
    m_personalCenterBtn->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    m_picView = new QLabel(m_personalCenterBtn);
    m_picView->setObjectName(QStringLiteral("PicView"));
    m_picView->setGeometry(QRectF(0, 0, 45 * s, 45 * s).toRect());
    m_picView->setScaledContents(true);
    // The portrait and the settings mark let clicks through to the button underneath.
    m_picView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_picSetView = new QLabel(m_personalCenterBtn);
    m_picSetView->setObjectName(QStringLiteral("PicSetView"));
    // The settings mark covers 23 * s to 43 * s of the 45 * s portrait, in its lower right.
    m_picSetView->setGeometry(QRectF(23 * s, 23 * s, 20 * s, 20 * s).toRect());
    m_picSetView->setPixmap(
        QPixmap::fromImage(Common::GetPicWithName(QStringLiteral("Pic_setting.png"), float(20 * s), float(20 * s))));
    m_picSetView->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_personalCenterBtn, &QPushButton::clicked, this, &ViewController::EnterPersonalCenter);

    // The camera button, shown once the camera list has arrived.
    m_cameraBtn = new QPushButton(this);
    m_cameraBtn->setObjectName(QStringLiteral("CameraBtn"));
    // Same size as the avatar, 20 * s below it.
    m_cameraBtn->setGeometry(QRectF(avatar.x(), avatar.bottom() + 20 * s, avatar.width(), avatar.height()).toRect());
    m_cameraBtn->setFocusPolicy(Qt::NoFocus);
    m_cameraBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto *camImage = new QLabel(m_cameraBtn);
    camImage->setGeometry(0, 0, m_cameraBtn->width(), m_cameraBtn->height());
    camImage->setScaledContents(true);
    camImage->setPixmap(Common::pixmapNamed(QStringLiteral("Btn_cam.png")));
    camImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_cameraBtn, &QPushButton::clicked, this, &ViewController::EnterCamView);
    // Hidden until getcamlistok is posted and GetCamListOk shows it.
    m_cameraBtn->hide();

    // The screen is complete before the sign-in screen goes over it.
    HomePageOverView();
    TakeLoginView();
}

QImage ViewController::imageByScalingToSize(const QImage &image, const QSize &size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    // Stretched to the exact size, aspect ignored; a null image or an empty size gives a null
    // image.
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void ViewController::applyBackground()
{
    if (m_background.isNull() || size().isEmpty())
        return;
    // The picture redrawn to the view's size, used as a pattern.
    QPalette pal = palette();
    // Scaled to the view's current size, so the pattern brush covers the view exactly once without
    // repeating.
    pal.setBrush(QPalette::Window, QBrush(QPixmap::fromImage(imageByScalingToSize(m_background, size()))));
    setPalette(pal);
    setAutoFillBackground(true);
}

void ViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    applyBackground();
}

QPushButton *ViewController::entryButton(const QString &picture, double x, double y, void (ViewController::*action)())
{
    const double s = m_scale;
    auto *button = new QPushButton(this);
    // 120 * s square. Columns at 25 * s and 155 * s leave a 10 * s gap, and rows 130 * s apart do
    // the same vertically.
    button->setGeometry(QRectF(x, viewY(y), 120 * s, 120 * s).toRect());
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("imageName", picture);
    // border-image stretches the picture over the whole button.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-image: url(%1); }")
                              .arg(CommonTools::imageResourcePath(picture)));
    connect(button, &QPushButton::clicked, this, action);
    return button;
}

void ViewController::HomePageOverView()
{
    const double s = m_scale;
    const double left = 25 * s, right = 155 * s;
    // With s = 1 the rows start at 89, 219 and 349.
    const double row1 = 64 + 25 * s, row2 = 64 + 155 * s, row3 = 64 + 285 * s;
    m_bNoti = entryButton(QStringLiteral("But_Noti.png"), left, row1, &ViewController::EnterNoti);
    m_bNoti->setObjectName(QStringLiteral("BNoti"));
    m_bSCAssignment =
        entryButton(QStringLiteral("But_SCAssignment.png"), right, row1, &ViewController::EnterSCAssignment);
    m_bSCAssignment->setObjectName(QStringLiteral("BSCAssignment"));
    m_bSCContact = entryButton(QStringLiteral("But_SCContact.png"), left, row2, &ViewController::EnterSCContact);
    m_bSCContact->setObjectName(QStringLiteral("BSCContact"));
    m_bClassCircle = entryButton(QStringLiteral("But_ClassCircle.png"), right, row2, &ViewController::EnterClassCircle);
    m_bClassCircle->setObjectName(QStringLiteral("BClassCircle"));
    m_bSCSignIn = entryButton(QStringLiteral("But_SCSignIn.png"), left, row3, &ViewController::EnterSCSignIn);
    m_bSCSignIn->setObjectName(QStringLiteral("BSCSignIn"));
    m_bTreasury = entryButton(QStringLiteral("But_Treasury.png"), right, row3, &ViewController::EnterTreasury);
    m_bTreasury->setObjectName(QStringLiteral("BTreasury"));

    // The unread-notice badge.
    m_notiNum = new QLabel(m_bNoti);
    m_notiNum->setObjectName(QStringLiteral("NotiNum"));
    // A 20 px badge in the button's top-right corner, 5 px in from the top and the right edge.
    m_notiNum->setGeometry(m_bNoti->width() - 25, 5, 20, 20);
    m_notiNum->setAlignment(Qt::AlignCenter);
    m_notiNum->setTextFormat(Qt::PlainText); // the server's count, shown as sent
    QFont badgeFont;
    badgeFont.setPixelSize(12);
    m_notiNum->setFont(badgeFont);
    // A 10 px radius on a 20 px square draws a circle.
    m_notiNum->setStyleSheet(QStringLiteral("QLabel { background: red; color: white; border-radius: 10px; }"));
    m_notiNum->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_notiNum->hide();

    // The holder of the unread-chat badge.
    m_numView = new QWidget(m_bSCContact);
    m_numView->setObjectName(QStringLiteral("NumView"));
    // The holder keeps the badge's place while GetChatNumToRead replaces the badge inside it.
    m_numView->setGeometry(m_bSCContact->width() - 25, 5, 20, 20);
    m_numView->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The school name, between the last row and the bottom of the screen.
    const QSize screen = screenSize();
    const double libraryBottom = row3 + 120 * s;
    m_schoolTxt = new QLabel(placeholderSchoolName(), this);
    m_schoolTxt->setObjectName(QStringLiteral("schoolTxt"));
    // The label is centred between the bottom of the last row and the screen bottom. With s = 1
    // and a height of 640, the row bottom is 469, the centre 554.5 and the label top 539.5.
    m_schoolTxt->setGeometry(
        QRectF(25 * s, viewY(screen.height() / 2.0 + libraryBottom / 2.0 - 15 * s), screen.width() - 25 * s, 30 * s)
            .toRect());
    QFont schoolFont;
    schoolFont.setPixelSize(18);
    m_schoolTxt->setFont(schoolFont);
    m_schoolTxt->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
    // The name comes from the server: shown as the text it is, never as markup.
    m_schoolTxt->setTextFormat(Qt::PlainText);
}

void ViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // Clears a progress overlay left by a screen that has been popped back to this one.
    ProgressHUD::dismiss();
    showPortrait();
    // The chat badge refreshes only once the chat has connected and made it.
    if (m_contactNum)
        GetChatNumToRead();
    GetNoticeNumToRead();
}

void ViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    ProgressHUD::dismiss();
}

void ViewController::showPortrait()
{
    if (!m_picView || !shareHelp)
        return;
    const Field &thumb = shareHelp->thumbPortraitUrl;
    // An absent field means no sign-in yet. A present but empty field shows the placeholder
    // picture.
    if (!thumb.isPresent())
        return; // no sign-in yet: nothing to show
    if (thumb.text().isEmpty()) {
        m_portraitUrl.clear();
        m_picView->setPixmap(Common::pixmapNamed(QStringLiteral("Btn_Person.png")));
        return;
    }
    loadPortrait(thumb.text());
}

void ViewController::loadPortrait(const QString &url)
{
    // The address is recorded before the request, so a second call for the same address while it
    // loads sends nothing.
    if (url == m_portraitUrl)
        return; // shown already, or on its way
    const QUrl address(url);
    // Only http and https are fetched. Any other address leaves both the picture and the recorded
    // address unchanged.
    if (!address.isValid() || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")))
        return;
    m_portraitUrl = url;
    QPointer<ViewController> self(this);
    RequestOperation::get(address)
        ->setMaxBodySize(ImageCache::maxBodyBytes) // a picture, not a JSON reply
        ->setOwner(this)
        ->onSuccess([self, url](RequestOperation *, const QByteArray &body) {
            // A reply for an earlier address, after a newer portrait has started loading, is
            // ignored.
            if (!self || self->m_portraitUrl != url)
                return;
            QImage image;
            // A body that does not decode leaves the old picture, and the address stays recorded,
            // so it is not fetched again until the address changes.
            if (image.loadFromData(body))
                self->m_picView->setPixmap(QPixmap::fromImage(image));
        })
        ->onFailure([self, url](RequestOperation *, const RequestError &) {
            // Tried again at the next appearance.
            if (self && self->m_portraitUrl == url)
                self->m_portraitUrl.clear();
        })
        ->start();
}

void ViewController::push(BaseViewController *controller, bool animated)
{
    NavigationController *nav = navigationController();
    // Without its own stack the root stack is used. With no stack at all the new controller is
    // deleted rather than left unowned.
    if (!nav)
        nav = NavigationController::root();
    if (nav)
        nav->pushViewController(controller, animated);
    else
        controller->deleteLater();
}

void ViewController::TakeLoginView()
{
    qCInfo(lcHome) << "切换登录界面";
    if (navigationController()) {
        push(new LoginPageViewController, false);
        return;
    }
    // Not on a navigation stack yet: push once the stack exists.
    Dispatch::onMain([this] { push(new LoginPageViewController, false); }, this);
}

void ViewController::GetNoticeNumToRead()
{
    const QUrl url = ApiUrl::action(QStringLiteral("Common"), QStringLiteral("getInitAllMessageCount")).url();
    QPointer<ViewController> self(this);
    RequestOperation::get(url)
        ->setOwner(this)
        ->onSuccess([self](RequestOperation *, const QByteArray &body) {
            // An empty body leaves the badge as it was.
            if (!self || body.isEmpty())
                return;
            const std::optional<QJsonValue> reply = Reply::bodyJson(body);
            qCInfo(lcHome).noquote() << "未读数字" << QString::fromUtf8(body.left(200));
            QString count;
            // A refused reply counts as "0" and hides the badge.
            if (Reply::isSuccessText0(reply)) {
                count = jsonText(Reply::object(reply).value(QStringLiteral("notificationCount")));
            } else {
                qCInfo(lcHome) << "未获得未读数字";
                count = QStringLiteral("0");
            }
            self->m_noticeNumToRead = count;
            // Only a count of 1 or more shows the badge, with the server's text.
            if (CommonTools::intValue(count) >= 1) {
                self->m_notiNum->setText(count);
                self->m_notiNum->show();
            } else {
                self->m_notiNum->hide();
            }
        })
        ->onFailure([](RequestOperation *, const RequestError &) {
            qCInfo(lcHome) << "请求失败";
            ReplyHandler::showFailureAlert(QStringLiteral("未读通知"));
        })
        ->start();
}

void ViewController::GetChatNumToRead()
{
    const int count = ImKit::shared().totalUnreadCount();
    qCInfo(lcHome).noquote() << QStringLiteral("#######%1").arg(count);
    m_unReadChatNum = QString::number(count);
    // The old badge is deleted and a new one is made from Common::GetBadge each time, inside the
    // holder.
    if (m_contactNum)
        delete m_contactNum.data();
    QLabel *badge = Common::GetBadge(m_unReadChatNum, Qt::red);
    badge->setObjectName(QStringLiteral("ContactNum"));
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge->setParent(m_numView);
    badge->move(0, 0);
    // Hidden at zero, so the badge is present but not seen.
    badge->setVisible(count >= 1);
    m_contactNum = badge;
}

void ViewController::onMessageReceived(const ImMessage &, int)
{
    // Each received message counts the unread total again.
    GetChatNumToRead();
}

void ViewController::LoginSuccess()
{
    // The two requests are independent and both start on every sign-in.
    DownLoadTeacherInfo();
    LoginChats();
}

void ViewController::ReLogin()
{
    qCInfo(lcHome) << "重新登录";
    push(new LoginPageViewController, false);
}

void ViewController::OutLogin()
{
    qCInfo(lcHome) << "退出登录";
    // The teacher who leaves takes her chat with her: the next sign-in
    // connects again.
    ImKit::shared().logout();
    // Nor does anything of the cameras she closed stay behind.
    MoviePlayerViewController::endClosing();
    UserSite->setValue(QStringLiteral("account"), UserSite->string(QStringLiteral("account")));
    // A password the keyring will not let go is no longer read back (see
    // CredentialStore); she is told that it is still kept there, and, when
    // the home could not save that either, that a start may still use it.
    CredentialStore::shared().clearPassword(
        [](CredentialStore::Outcome outcome) {
            if (outcome == CredentialStore::Outcome::Stored)
                return;
            AlertView::showMessage(QStringLiteral("提示"),
                                   outcome == CredentialStore::Outcome::Refused
                                       ? QStringLiteral("未能删除记住的密码，本机不会再用它自动登录")
                                       : QStringLiteral("未能删除记住的密码，下次启动时可能仍会用它自动登录"),
                                   QStringLiteral("确定"));
        },
        this);
    // Saves the defaults now; the password outcome may report later through its callback.
    UserSite->synchronize();
    // Replies cached for this teacher are not served to whoever signs in next.
    HttpClient::clearCache();
    // The sign-in screen comes straight over the home screen.
    if (NavigationController *nav = navigationController())
        nav->popToRootViewController(false);
    // Once popped to the root this screen is on the stack, so the sign-in screen is pushed at
    // once.
    TakeLoginView();
}

void ViewController::DownLoadTeacherInfo()
{
    // The user folder must exist before the worker writes the information file into it.
    QDir().mkpath(StringHelper::getUserPath());
    const QUrl url = ApiUrl::action(QStringLiteral("TeacherInfo"), QStringLiteral("getTeacherInfoV2")).url();
    // The overlay shows only when this user has no information file yet.
    if (!QFile::exists(StringHelper::getUserInfoPath(shareHelp->userName)))
        ProgressHUD::showWithStatus(QStringLiteral("下载用户信息..."));
    // Input stays off until teacherInfoDecoded turns it on again.
    setUserInteractionEnabled(false);
    QPointer<ViewController> self(this);
    RequestOperation::get(url, RequestSetting::ShortUncached)
        ->setOwner(this)
        ->onSuccess([self](RequestOperation *, const QByteArray &body) {
            if (self)
                self->teacherInfoArrived(body);
        })
        ->onFailure([self](RequestOperation *, const RequestError &error) {
            ReplyHandlerUi::showTransportFailure(error, self);
        })
        ->start();
}

void ViewController::teacherInfoArrived(const QByteArray &body)
{
    // A teacher information reply may run to megabytes: it is unpacked,
    // parsed and written on a worker, and the screen goes on with the result.
    const QString path = StringHelper::getUserInfoPath(shareHelp->userName);
    auto *watcher = new QFutureWatcher<Reply::StoredReply>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, sentToken = ReplyHandler::AnswerScope::current()] {
                watcher->deleteLater();
                const ReplyHandler::AnswerScope answering(sentToken);
                teacherInfoDecoded(watcher->result());
            });
    const qsizetype ceiling = AppSettings::instance().maxUnpackedBytes;
    // The body, path and ceiling are copied into the worker, and the screen's members are not
    // touched there. The watcher, parented to this screen, brings the result back to the main
    // thread.
    watcher->setFuture(
        QtConcurrent::run([body, path, ceiling] { return Reply::packedJsonStored(body, path, ceiling); }));
}

void ViewController::teacherInfoDecoded(const Reply::StoredReply &stored)
{
    const std::optional<QJsonValue> &reply = stored.reply;
    ProgressHUD::dismiss();
    setUserInteractionEnabled(true);
    if (stored.tooLarge) {
        // Refused for its size, as the request layer refuses a reply past
        // its ceiling: a failure, said in the overlay. The school, the
        // classes and the file keep what they had; no class choice follows.
        qCWarning(lcHome) << "下载用户信息失败 (the reply unpacks past the ceiling)";
        ReplyHandlerUi::showTransportFailure(RequestError::replyTooLarge(), this);
        return;
    }
    const ReplyHandler::Outcome outcome = ReplyHandler::check(reply);
    // Interaction is already on again, so the sign-in screen that follows works.
    if (outcome == ReplyHandler::Outcome::SignedInElsewhere)
        return; // the teacher signs in again
    // The class choice then reads whatever the older file holds.
    if (outcome == ReplyHandler::Outcome::ServerError || outcome == ReplyHandler::Outcome::OtherCode) {
        // A refused reply carries no teacher information: the file keeps
        // what it had, and the class choice works from it.
        qCInfo(lcHome) << "下载用户信息失败" << Reply::errorCode(*reply).text;
        TakeSelectClassView();
        return;
    }
    const QJsonObject info = Reply::object(reply);
    const SchoolMode school(jsonText(info.value(QStringLiteral("schoolId"))),
                            jsonText(info.value(QStringLiteral("schoolName"))));
    // The school name is set, and stored in the shared mode, before the file's outcome is known.
    m_schoolTxt->setText(school.schoolName);
    shareModify->schoolInf = school;
    // The camera button appears when the list has come back and getcamlistok is posted.
    GetCamList();
    // Only a reply that reached its file counts as downloaded.
    if (stored.written) {
        qCInfo(lcHome) << "下载用户信息成功";
    } else {
        qCWarning(lcHome) << "下载用户信息失败" << (reply ? "(file not written)" : "(no object)");
        // The reply came, the device could not keep it (a full disk): say so
        // here, where it happened.
        if (reply)
            ProgressHUD::showErrorWithStatus(QStringLiteral("无法写入文件"));
    }
    TakeSelectClassView();
}

void ViewController::TakeSelectClassView()
{
    // The class list is always read again from the file, so any class choice uses this teacher's
    // latest classes.
    shareModify->getClassListFromInfoPlist();
    m_classList.clear();
    for (const QVariantMap &dic : std::as_const(shareModify->classListDic))
        m_classList.append(ClassModel::fromDictionary(dic));

    const QString remembered = UserSite->string(kChoseClassId);
    // A remembered id that matches a class sets the title and the class and asks nothing. An id no
    // longer in the list falls through to the chooser.
    if (!remembered.isEmpty()) {
        for (const QSharedPointer<ClassModel> &model : std::as_const(m_classList)) {
            if (model->classId.text() == remembered) {
                m_titleView->Title(model->className);
                shareModify->changeClass(remembered);
                return;
            }
        }
    }

    // A chooser left open by an earlier sign-in offers that teacher's classes.
    if (m_classSelectView)
        m_classSelectView->deleteLater();
    // The chooser covers the whole screen, as the phone counts it.
    const QRect full = screenFrame();
    // Built at the origin, then placed on the full screen frame, whose top is above the view by
    // topInset, so it also covers the bars.
    auto *chooser = new ClassSelectView(QRect(QPoint(0, 0), full.size()), this, m_classList, this);
    m_classSelectView = chooser;
    // A tenth of the size about the same centre. For a 360 x 640 screen with a top inset of 64,
    // that is 36 x 64 at (161, 191).
    const QRect small(full.center().x() - full.width() / 20, full.center().y() - full.height() / 20, full.width() / 10,
                      full.height() / 10);
    chooser->setGeometry(full);
    chooser->show();
    chooser->raise();
    // It grows from a tenth of its size. Its children keep their places, so
    // the growth shows as an opening window over them.
    auto *grow = new QPropertyAnimation(chooser, "geometry", chooser);
    grow->setDuration(Dispatch::scaled(kChooserGrowMs));
    grow->setStartValue(small);
    grow->setEndValue(full);
    grow->start(QAbstractAnimation::DeleteWhenStopped);
    InputGate::comesIn(chooser, grow);
}

void ViewController::ChangeClassWithClassId(const QString &classId)
{
    shareModify->changeClass(classId);
    // The id is read back after changeClass. An id it did not take leaves the title, the
    // remembered id and the chat list unchanged.
    const QString selected = shareModify->selectedClassId;
    qCInfo(lcHome).noquote() << QStringLiteral("选择的班级列表:%1").arg(selected);
    for (const QSharedPointer<ClassModel> &model : std::as_const(m_classList)) {
        if (!selected.isEmpty() && model->classId.text() == selected) {
            m_titleView->Title(model->className);
            // Remembering the id lets the next sign-in skip the chooser.
            UserSite->setValue(kChoseClassId, model->classId.text());
            shareModify->UpdateChatList(shareHelp->tokenId);
            break;
        }
    }
}

QRect ViewController::screenFrame() const
{
    const QSize screen = screenSize();
    // A negative top puts the frame behind the status bar and the navigation bar.
    return QRect(0, -topInset(), screen.width(), screen.height());
}

void ViewController::ManageClass()
{
    // Like the chooser, the drop-down spans the whole screen as the phone
    // counts it; the part behind the navigation bar is cut off by this view,
    // so the title stays tappable.
    if (!m_choseClassVC) {
        // The first call builds and shows the drop-down. Later calls toggle it: removeSelf when it
        // is showing, shown again when it is not.
        const QRect frame = screenFrame();
        m_choseClassVC = new ManageClassView(frame, this, m_classList, this);
        m_choseClassVC->setGeometry(frame);
        m_choseClassVC->show(true);
        m_choseClassVC->show();
        m_choseClassVC->raise();
        return;
    }
    if (m_choseClassVC->ishow()) {
        m_choseClassVC->removeSelf();
        return;
    }
    m_choseClassVC->show(true);
    // The frame is taken again in case the screen size has changed since the last time.
    m_choseClassVC->setGeometry(screenFrame());
    m_choseClassVC->show();
    m_choseClassVC->raise();
}

void ViewController::ManageClass(const QSharedPointer<ClassModel> &classModel)
{
    qCInfo(lcHome).noquote()
        << QStringLiteral("管理班级contrller%1").arg(classModel ? classModel->className.text() : QString());
    // The class is set before the push, so the pushed screen shows that class from the start.
    auto *screen = new ManageClassViewController;
    screen->InitMyClass(classModel);
    push(screen, true);
}

void ViewController::showview()
{
    ManageClass();
}

void ViewController::EnterSCAssignment()
{
    push(new AssignmentListViewController, true);
}

void ViewController::EnterNoti()
{
    push(new NoticeMViewController, true);
}

void ViewController::LoginChats()
{
    qCInfo(lcHome) << "进入家校联系";
    const QUrl url = ApiUrl::action(QStringLiteral("Common"), QStringLiteral("getChatToken")).url();
    QPointer<ViewController> self(this);
    RequestOperation::get(url)
        ->setOwner(this)
        ->onSuccess([self](RequestOperation *op, const QByteArray &body) {
            if (!self || body.isEmpty())
                return;
            const std::optional<QJsonValue> reply = Reply::textJson(body, op->contentType());
            // The reply holds the chat token: only its code goes to the log.
            qCInfo(lcHome) << "chat token reply, errorCode" << (reply ? Reply::errorCode(*reply).text : QString());
            const ReplyHandler::Outcome outcome = ReplyHandler::check(reply);
            // Every other outcome goes on, so a refused reply without a "token" key ends quietly
            // below.
            if (outcome == ReplyHandler::Outcome::SignedInElsewhere || outcome == ReplyHandler::Outcome::NotJson)
                return;
            const QJsonObject object = Reply::object(reply);
            if (!object.contains(QStringLiteral("token")))
                return;
            const QString token = jsonText(object.value(QStringLiteral("token")));
            // The kit keeps this teacher's messages in her own folder.
            ImKit::shared().openStore(StringHelper::join(StringHelper::getUserPath(), QStringLiteral("Chat")));
            // The callbacks handle, in order, a successful connection, an error status and a token
            // that is not valid. self is the context, so a destroyed screen gets no callback.
            ImKit::shared().connectWithToken(
                token,
                [self](const QString &userId) {
                    if (self)
                        self->chatConnected(userId);
                },
                [](int status) { qCInfo(lcHome).noquote() << QStringLiteral("login error status: %1.").arg(status); },
                [] { qCInfo(lcHome) << "token 无效 ，请确保生成token 使用的appkey 和初始化时的appkey 一致"; }, self);
        })
        ->onFailure([](RequestOperation *, const RequestError &error) { ReplyHandler::showTransportFailure(error); })
        ->start();
}

void ViewController::chatConnected(const QString &userId)
{
    // The kit asks this screen for user information only once connected.
    ImKit::shared().setUserInfoDataSource(this);
    refreshUserId();
    qCInfo(lcHome).noquote() << QStringLiteral("Login successfully with userId: %1.").arg(userId);
    // Each connection keeps a fresh list, and any earlier one is let go.
    keepChatList(new ChatListViewController);
    // The observer for this name runs GetChatNumToRead, which makes the chat badge for the first
    // time.
    NotificationCenter::defaultCenter().post(QStringLiteral("ChatNum"));
}

void ViewController::keepChatList(ChatListViewController *list)
{
    ChatListViewController *old = m_chatList;
    m_chatList = list;
    // The kept list outlives its pops; the stack must not destroy it.
    Lifetime::hold(list);
    // Keeping the same list again does not release it.
    if (old && old != list)
        letGoOfChatList(old);
}

void ViewController::EnterSCContact()
{
    // A list is made on first entry when none is kept, for example before the chat has connected.
    if (!m_chatList)
        keepChatList(new ChatListViewController);
    else
        qCInfo(lcHome) << "已经初始化";
    push(m_chatList, true);
}

void ViewController::getUserInfoWithUserId(const QString &userId, std::function<void(const ImUserInfo &)> completion)
{
    if (!completion)
        return;
    // The teacher's own id is answered from Helper and students from ChatArr; an unknown id never
    // calls completion.
    if (userId == shareHelp->userId.text()) {
        completion(ImUserInfo{shareHelp->userId, shareHelp->userName, shareHelp->portraitUrl});
        return;
    }
    for (const QSharedPointer<StuMode> &stu : std::as_const(shareModify->ChatArr)) {
        if (stu && stu->studentId.text() == userId) {
            completion(ImUserInfo{stu->studentId, stu->studentName, stu->portraitUrl});
            return;
        }
    }
}

void ViewController::refreshUserId()
{
    const ImUserInfo me{shareHelp->userId, shareHelp->userName, shareHelp->portraitUrl};
    // The kit's cached entry for the teacher is refreshed under her own id.
    ImKit::shared().refreshUserInfoCache(me, me.userId);
}

void ViewController::refreshTalkerId()
{
    // Every student in the chat list is refreshed in the kit cache under the student's id.
    for (const QSharedPointer<StuMode> &stu : std::as_const(shareModify->ChatArr))
        if (stu)
            ImKit::shared().refreshUserInfoCache(ImUserInfo{stu->studentId, stu->studentName, stu->portraitUrl},
                                                 stu->studentId);
}

void ViewController::EnterClassCircle()
{
    push(new WXViewController, true);
}

void ViewController::EnterSCSignIn()
{
    push(new AttendanceViewController, true);
}

void ViewController::EnterTreasury()
{
    // Unlike the other entries, this screen is pushed without animation.
    push(new TreasuryViewController, false);
}

void ViewController::EnterPersonalCenter()
{
    push(new SettingViewController, true);
}

void ViewController::GetCamList()
{
    shareModify->UpdateCamList(shareHelp->tokenId);
}

void ViewController::GetCamListOk()
{
    // The camera button shows from the first list that arrives and is never hidden again on this
    // screen.
    m_cameraBtn->show();
}

void ViewController::EnterCamView()
{
    push(new CameraManageViewController, true);
}
