#pragma once
#include "WeakDelegate.h"
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

// Kinds of remote notification an app registers for (a mask).
namespace NotificationType {
enum : int { None = 0, Badge = 1, Sound = 2, Alert = 4 };
}

// What the application delegate hears from push registration.
class PushRegistrationDelegate
{
public:
    virtual ~PushRegistrationDelegate() = default;
    virtual void didRegisterUserNotificationSettings(int types) {}
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray &token) {}
};

// Stand-in for the phone's remote-notification registration and the app
// icon's badge. Registration answers on the main thread, after the caller
// has returned, with a device token made for this process. The delegate is
// held without ownership; a delegate that is a QObject is not called once
// it is gone.
class PushRegistration : public QObject
{
    Q_OBJECT
public:
    static PushRegistration &shared();

    void setDelegate(PushRegistrationDelegate *delegate);

    // This platform registers through a notification-settings object.
    static bool offersNotificationSettings() { return true; }
    // Registers the notification types; the delegate then hears
    // didRegisterUserNotificationSettings.
    void registerUserNotificationSettings(int types);
    int registeredTypes() const { return m_types; }
    // Registers for remote notifications; the delegate then hears the token.
    void registerForRemoteNotifications();
    void registerForRemoteNotificationTypes(int types);

    // The device token of the last registration as lowercase hexadecimal
    // text ("" before it).
    QString deviceToken() const { return deviceTokenText(m_token); }
    // Token bytes as lowercase hexadecimal, two digits a byte, no separators.
    static QString deviceTokenText(const QByteArray &token);

    int applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(int number);

    void resetForTesting();

Q_SIGNALS:
    void badgeNumberChanged(int number);

private:
    PushRegistration() = default;
    PushRegistrationDelegate *delegate() const;

    WeakDelegate<PushRegistrationDelegate> m_delegate;
    int m_types = NotificationType::None;
    QByteArray m_token;
    int m_badge = 0;
};
