#pragma once
#include "platform/ImKit.h"
#include "platform/PushRegistration.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationController.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

// The application delegate: the launch sequence, push registration, the
// app badge and the instant-messaging kit's connection status.
class AppDelegate : public QObject, public ImConnectionStatusDelegate, public PushRegistrationDelegate
{
    Q_OBJECT
public:
    // The program: settings from the command line, then the app's main loop.
    static int run(int argc, char **argv);
    // Settles what a killed run left behind; at start-up, before any writer.
    static void removeLeftovers();

    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence: a white window, made visible after a one-second
    // wait that does not block. During the wait, behind the hidden window:
    // the kit, push registration, the navigation controller with the home
    // screen (which pushes the sign-in screen) and the bar look, all laid
    // out and drawn once, so the window shows drawn.
    bool didFinishLaunchingWithOptions(const QVariantMap &launchOptions = {});
    void didRegisterUserNotificationSettings(int types) override;
    void didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray &token) override;
    // Status 6 (signed in on another device) asks the signed-in-elsewhere
    // question; its 是 logs the chat client out and signs her in again.
    void onConnectionStatusChanged(int status) override;
    // Sets the app icon's badge number to 0.
    void applicationDidBecomeActive();

    // The app's only window.
    AppWindow *window() const { return m_window; }
    NavigationController *navigationController() const { return m_nav; }

    static QColor barTintColor() { return QColor(254, 116, 114); }

private:
    void finishLaunching();

    QPointer<AppWindow> m_window;
    QPointer<NavigationController> m_nav;
};
