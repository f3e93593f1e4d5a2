#include "AppDelegate.h"
#include "app/ui/ViewController.h"
#include "core/ReplyHandler.h"
#include "core/RequestOperation.h"
#include "core/StringHelper.h"
#include "core/ui/Common.h"
#include "core/ui/ReplyHandlerUi.h"
#include "marking/MarkingFiles.h"
#include "marking/Recoder.h"
#include "platform/AppLanguage.h"
#include "marking/VideoFiles.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoPickerController.h"
#include "platform/ui/ScrollIndicators.h"

#include <QApplication>
#include <QPushButton>
#include <QLoggingCategory>
#include <QTextStream>

Q_LOGGING_CATEGORY(lcApp, "tc.app")

namespace {
constexpr int kLaunchWaitMs = 1000;
} // namespace

int AppDelegate::run(int argc, char **argv)
{
    // The help needs no display: it is answered before the application
    // object, which connects to one, exists.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--help") == 0) {
            QTextStream(stdout) << AppSettings::helpText();
            return 0;
        }
    }
    QApplication app(argc, argv);
    AppLanguage::install();
    ScrollIndicators::install();
    const QStringList args = app.arguments();
    QString error;
    if (!AppSettings::instance().load(args, &error)) {
        QTextStream(stderr) << error << '\n' << AppSettings::helpText();
        return 2;
    }
    UserDefaults::standard().reload();
    removeLeftovers();
    HttpClient::resetCache();
    Common::registerImages();
    ReplyHandlerUi::install();
    // The photo picker's cancel button is the app's common back button.
    PhotoPickerController::setBackButtonFactory([]() -> QAbstractButton * { return Common::GetBackButton(); });

    AppDelegate delegate;
    delegate.didFinishLaunchingWithOptions();
    return app.exec();
}

void AppDelegate::removeLeftovers()
{
    // Raw voice recordings of a run that ended mid-recording.
    Recoder::removeLeftoverRecordings();
    // Unfinished video files of a run that was killed mid-segment.
    VideoFiles::removeLeftovers();
    // Answer package swaps cut off, and unfinished writes in the teacher's
    // marking folders, never to be packed.
    MarkingFiles::removeLeftovers(StringHelper::getMainPath());
}

AppDelegate::AppDelegate(QObject *parent) : QObject(parent)
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationDidBecomeActive();
        });
}

AppDelegate::~AppDelegate()
{
    if (ImKit::shared().connectionStatusDelegate() == this)
        ImKit::shared().setConnectionStatusDelegate(nullptr);
    delete m_window;
}

bool AppDelegate::didFinishLaunchingWithOptions(const QVariantMap &)
{
    // A white window the size of the screen; it stays hidden for a second.
    m_window = new AppWindow;
    m_window->setWindowTitle(AppSettings::instance().bundleName);
    Dispatch::after(
        kLaunchWaitMs, [this] { finishLaunching(); }, this);
    // The wait is spent setting everything up behind the hidden window, so
    // that it shows drawn, not blank. The kit is ready before the home screen,
    // whose loading pushes the sign-in screen (which may sign in at once).
    ImKit::shared().initWithAppKey(AppSettings::instance().imKey);

    const int types = NotificationType::Badge | NotificationType::Sound | NotificationType::Alert;
    PushRegistration &push = PushRegistration::shared();
    push.setDelegate(this);
    if (PushRegistration::offersNotificationSettings())
        push.registerUserNotificationSettings(types);
    else
        push.registerForRemoteNotificationTypes(types);

    m_nav = new NavigationController(new ViewController);
    m_window->setRootViewController(m_nav);

    NavigationBar::setAppearanceTintColor(Qt::white);
    NavigationBar::setAppearanceBarTintColor(barTintColor());

    ImKit::shared().setConnectionStatusDelegate(this);

    // Lays out, polishes and draws the screens once, off screen: pictures
    // are decoded and scaled, fonts loaded.
    m_window->ensurePolished();
    (void)m_window->grab();
    return true;
}

void AppDelegate::finishLaunching()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->activateWindow();
}

void AppDelegate::didRegisterUserNotificationSettings(int)
{
    PushRegistration::shared().registerForRemoteNotifications();
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray &token)
{
    ImKit::shared().setDeviceToken(PushRegistration::deviceTokenText(token));
}

void AppDelegate::onConnectionStatusChanged(int status)
{
    if (status != ImConnectionStatus::KickedOffByOtherClient)
        return;
    // The kit reports on the main thread, where the question belongs. It is
    // the one question a refused call asks too: 是 signs her in again once,
    // and logs the chat client out first.
    ReplyHandler::showSignedInElsewhere(ReplyHandler::Wording::Login, [] {
        qCInfo(lcApp) << "the chat client logs out";
        ImKit::shared().logout();
    });
}

void AppDelegate::applicationDidBecomeActive()
{
    PushRegistration::shared().setApplicationIconBadgeNumber(0);
}
