#include "ImKit.h"
#include "Dispatch.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

Q_LOGGING_CATEGORY(lcImKit, "tc.platform.im")

namespace {

bool onMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs `fn` on the main thread: at once when already there, else queued.
void toMain(std::function<void()> fn)
{
    if (onMainThread())
        fn();
    else
        Dispatch::onMain(std::move(fn));
}

} // namespace

ImKit &ImKit::shared()
{
    static auto *kit = new ImKit;
    return *kit;
}

void ImKit::initWithAppKey(const QString &appKey)
{
    m_appKey = appKey;
    m_initialized = true;
    qCInfo(lcImKit) << "kit initialised" << (appKey.isEmpty() ? "without an application key" : "");
}

void ImKit::setDeviceToken(const QString &token)
{
    m_deviceToken = token;
    if (m_service)
        m_service->setDeviceToken(token);
}

void ImKit::setService(std::unique_ptr<ImKitService> service)
{
    m_service = std::move(service);
    if (m_service && !m_deviceToken.isEmpty())
        m_service->setDeviceToken(m_deviceToken);
}

void ImKit::connectWithToken(const QString &token, std::function<void(const QString &)> success,
                             std::function<void(int)> error, std::function<void()> tokenIncorrect, const QObject *guard)
{
    // Every callback ends on the main thread, and only while the guard lives.
    QPointer<const QObject> weak(guard);
    const bool guarded = guard != nullptr;
    auto alive = [weak, guarded] { return !guarded || weak; };

    ImKitService::ConnectCallbacks callbacks;
    callbacks.success = [this, alive, success](const QString &userId) {
        toMain([this, alive, success, userId] {
            m_status = ImConnectionStatus::Connected;
            if (alive() && success)
                success(userId);
        });
    };
    callbacks.error = [alive, error](int status) {
        toMain([alive, error, status] {
            if (alive() && error)
                error(status);
        });
    };
    callbacks.tokenIncorrect = [alive, tokenIncorrect] {
        toMain([alive, tokenIncorrect] {
            if (alive() && tokenIncorrect)
                tokenIncorrect();
        });
    };

    if (!m_service) {
        // No service to reach: report it like an unreachable network.
        Dispatch::onMain([error = callbacks.error] { error(ImConnectionStatus::NetworkUnavailable); });
        return;
    }
    m_service->connect(m_appKey, token, std::move(callbacks));
}

void ImKit::logout()
{
    qCInfo(lcImKit) << "client logged out";
    if (m_service)
        m_service->logout();
    m_status = ImConnectionStatus::Unconnected;
    Q_EMIT loggedOut();
}

int ImKit::totalUnreadCount() const
{
    return m_service ? m_service->totalUnreadCount() : 0;
}

void ImKit::setConnectionStatusDelegate(ImConnectionStatusDelegate *delegate)
{
    m_statusDelegate.set(delegate);
}

ImConnectionStatusDelegate *ImKit::connectionStatusDelegate() const
{
    return m_statusDelegate.get();
}

void ImKit::setReceiveMessageDelegate(ImReceiveMessageDelegate *delegate)
{
    m_messageDelegate.set(delegate);
}

ImReceiveMessageDelegate *ImKit::receiveMessageDelegate() const
{
    return m_messageDelegate.get();
}

void ImKit::setUserInfoDataSource(ImUserInfoDataSource *dataSource)
{
    m_dataSource.set(dataSource);
}

ImUserInfoDataSource *ImKit::userInfoDataSource() const
{
    return m_dataSource.get();
}

void ImKit::refreshUserInfoCache(const ImUserInfo &info, const QString &userId)
{
    m_users.insert(userId, info);
}

bool ImKit::cachedUserInfo(const QString &userId, ImUserInfo *out) const
{
    const auto it = m_users.constFind(userId);
    if (it == m_users.constEnd())
        return false;
    if (out)
        *out = *it;
    return true;
}

void ImKit::userInfo(const QString &userId, std::function<void(const ImUserInfo &)> completion)
{
    ImUserInfo cached;
    if (cachedUserInfo(userId, &cached)) {
        completion(cached);
        return;
    }
    ImUserInfoDataSource *source = userInfoDataSource();
    if (!source)
        return;
    source->getUserInfoWithUserId(userId, [this, userId, completion](const ImUserInfo &info) {
        toMain([this, userId, completion, info] {
            m_users.insert(userId, info);
            completion(info);
        });
    });
}

void ImKit::reportConnectionStatus(int status)
{
    toMain([this, status] {
        m_status = status;
        qCInfo(lcImKit) << "connection status" << status;
        Q_EMIT connectionStatusChanged(status);
        if (ImConnectionStatusDelegate *delegate = connectionStatusDelegate())
            delegate->onConnectionStatusChanged(status);
    });
}

void ImKit::reportMessageReceived(const ImMessage &message, int left)
{
    toMain([this, message, left] {
        if (ImReceiveMessageDelegate *delegate = receiveMessageDelegate())
            delegate->onMessageReceived(message, left);
    });
}

void ImKit::resetForTesting()
{
    m_appKey.clear();
    m_initialized = false;
    m_deviceToken.clear();
    m_status = ImConnectionStatus::Unconnected;
    m_service.reset();
    m_statusDelegate = {};
    m_messageDelegate = {};
    m_dataSource = {};
    m_users.clear();
}
