#pragma once
#include "WeakDelegate.h"
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

// One user as the instant-messaging kit shows it.
struct ImUserInfo
{
    QString userId;
    QString name;
    QString portraitUri;
};

// One received message, as far as the app looks at it.
struct ImMessage
{
    QString targetId; // the conversation's partner
    QString senderUserId;
    QString content; // text, or a short description of other kinds
};

// Connection states the kit reports.
namespace ImConnectionStatus {
enum : int {
    Connected = 0,
    NetworkUnavailable = 1,
    KickedOffByOtherClient = 6, // the account signed in on another device
    Unconnected = 11,
};
}

// The kit's connection-status delegate.
class ImConnectionStatusDelegate
{
public:
    virtual ~ImConnectionStatusDelegate() = default;
    virtual void onConnectionStatusChanged(int status) {}
};

// The kit's receive-message delegate; `left` is the number of messages
// still to come in the same batch.
class ImReceiveMessageDelegate
{
public:
    virtual ~ImReceiveMessageDelegate() = default;
    virtual void onMessageReceived(const ImMessage &message, int left) {}
};

// Where the kit asks for a user's name and portrait. The completion may be
// called later, or never when the user is unknown.
class ImUserInfoDataSource
{
public:
    virtual ~ImUserInfoDataSource() = default;
    virtual void getUserInfoWithUserId(const QString &userId, std::function<void(const ImUserInfo &)> completion) {}
};

// The service behind the kit: connects to the instant-messaging service.
// The chat area provides it; without one, connecting reports an error.
class ImKitService
{
public:
    virtual ~ImKitService() = default;
    struct ConnectCallbacks
    {
        std::function<void(const QString &userId)> success;
        std::function<void(int status)> error;
        std::function<void()> tokenIncorrect;
    };
    // Calls exactly one of the callbacks, from any thread.
    virtual void connect(const QString &appKey, const QString &token, ConnectCallbacks callbacks) = 0;
    virtual void logout() = 0;
    virtual int totalUnreadCount() const { return 0; }
    virtual void setDeviceToken(const QString &token) {}
};

// The instant-messaging kit and client facade of the app (one for the
// process). Every delegate and callback is called on the main thread,
// whatever thread the service reports on. Delegates are held without
// ownership; a delegate that is a QObject is not called once it is gone.
class ImKit : public QObject
{
    Q_OBJECT
public:
    static ImKit &shared();

    // Initialises the kit with the application key (a setting).
    void initWithAppKey(const QString &appKey);
    QString appKey() const { return m_appKey; }
    bool isInitialized() const { return m_initialized; }

    // The push device token, as lowercase hexadecimal text.
    void setDeviceToken(const QString &token);
    QString deviceToken() const { return m_deviceToken; }

    void setService(std::unique_ptr<ImKitService> service);
    ImKitService *service() const { return m_service.get(); }

    // Connects with a token that the app's server issued. Each call
    // connects anew. The callbacks run on the main thread; `guard`, when
    // given, drops them once it is gone.
    void connectWithToken(const QString &token, std::function<void(const QString &userId)> success,
                          std::function<void(int status)> error, std::function<void()> tokenIncorrect,
                          const QObject *guard = nullptr);
    // Logs the client out of the service.
    void logout();
    int totalUnreadCount() const;
    int connectionStatus() const { return m_status; }

    void setConnectionStatusDelegate(ImConnectionStatusDelegate *delegate);
    ImConnectionStatusDelegate *connectionStatusDelegate() const;
    void setReceiveMessageDelegate(ImReceiveMessageDelegate *delegate);
    ImReceiveMessageDelegate *receiveMessageDelegate() const;
    void setUserInfoDataSource(ImUserInfoDataSource *dataSource);
    ImUserInfoDataSource *userInfoDataSource() const;

    // The kit's cache of user records, refreshed by the app.
    void refreshUserInfoCache(const ImUserInfo &info, const QString &userId);
    // The cached record, or the data source's answer (then cached) through
    // `completion`; nothing when neither knows the user.
    void userInfo(const QString &userId, std::function<void(const ImUserInfo &)> completion);
    bool cachedUserInfo(const QString &userId, ImUserInfo *out) const;

    // Reports from the service (any thread); tests call them to simulate
    // the service.
    void reportConnectionStatus(int status);
    void reportMessageReceived(const ImMessage &message, int left);

    // Back to the state of a fresh process (tests).
    void resetForTesting();

Q_SIGNALS:
    void connectionStatusChanged(int status);
    void loggedOut();

private:
    ImKit() = default;

    QString m_appKey;
    bool m_initialized = false;
    QString m_deviceToken;
    int m_status = ImConnectionStatus::Unconnected;
    std::unique_ptr<ImKitService> m_service;
    WeakDelegate<ImConnectionStatusDelegate> m_statusDelegate;
    WeakDelegate<ImReceiveMessageDelegate> m_messageDelegate;
    WeakDelegate<ImUserInfoDataSource> m_dataSource;
    QHash<QString, ImUserInfo> m_users;
};
