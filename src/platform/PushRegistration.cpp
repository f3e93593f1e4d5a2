/*
 * Holds the process's push registration state: the registered types, a device token and the badge
 * number. Both registration calls store their state at once and answer the delegate through
 * Dispatch::onMain, after the call has returned. The delegate is looked up when the answer runs,
 * so whichever delegate is set at that moment is the one called.
 */
#include "PushRegistration.h"
#include "Dispatch.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

Q_LOGGING_CATEGORY(lcPush, "tc.platform.push")

PushRegistration &PushRegistration::shared()
{
    // Allocated once and never deleted, so it stays usable during shutdown.
    static auto *registration = new PushRegistration;
    return *registration;
}

void PushRegistration::setDelegate(PushRegistrationDelegate *delegate)
{
    m_delegate.set(delegate);
}

PushRegistrationDelegate *PushRegistration::delegate() const
{
    return m_delegate.get();
}

void PushRegistration::registerUserNotificationSettings(int types)
{
    m_types = types;
    Dispatch::onMain(
        [this, types] {
            if (PushRegistrationDelegate *d = delegate())
                d->didRegisterUserNotificationSettings(types);
        },
        this);
}

void PushRegistration::registerForRemoteNotificationTypes(int types)
{
    m_types = types;
    registerForRemoteNotifications();
}

void PushRegistration::registerForRemoteNotifications()
{
    // The phone's push service hands out a device token; this stand-in makes
    // one for the process.
    if (m_token.isEmpty()) {
        // The token is made once and reused afterwards: eight 32-bit words give 32 bytes, 64
        // hexadecimal characters.
        quint32 words[8];
        QRandomGenerator::system()->fillRange(words);
        m_token = QByteArray(reinterpret_cast<const char *>(words), sizeof words);
    }
    qCInfo(lcPush) << "registered for remote notifications";
    Dispatch::onMain(
        [this] {
            if (PushRegistrationDelegate *d = delegate())
                d->didRegisterForRemoteNotificationsWithDeviceToken(m_token);
        },
        this);
}

QString PushRegistration::deviceTokenText(const QByteArray &token)
{
    return QString::fromLatin1(token.toHex());
}

void PushRegistration::setApplicationIconBadgeNumber(int number)
{
    // An unchanged number emits no signal.
    if (m_badge == number)
        return;
    m_badge = number;
    Q_EMIT badgeNumberChanged(number);
}

void PushRegistration::resetForTesting()
{
    m_delegate = {};
    m_types = NotificationType::None;
    // With the token cleared, the next registration makes a new one.
    m_token.clear();
    m_badge = 0;
}
