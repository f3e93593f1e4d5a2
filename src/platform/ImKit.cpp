#include "ImKit.h"
#include "AppSettings.h"
#include "Dispatch.h"
#include "platform/im/ImAmrCodec.h"
#include "platform/im/ImMedia.h"
#include "platform/im/ImWebSocketService.h"

#include <QDateTime>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>
#include <limits>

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
    const QString address = AppSettings::instance().imService;
    if (!m_service && !address.isEmpty()) {
        const QUrl url(address);
        if (ImWebSocketService::isServiceUrl(url))
            setService(std::make_unique<ImWebSocketService>(url));
        else
            qCWarning(lcImKit) << "the instant-messaging service address is not a ws:// or wss:// address";
    }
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
    if (!m_service)
        return;
    m_service->setListener(this);
    if (!m_deviceToken.isEmpty())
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
    // A connection that stands only after its teacher signed out is not
    // hers to use, nor the next teacher's: it is not reported.
    callbacks.success = [this, alive, success, session = m_session](const QString &userId) {
        toMain([this, alive, success, userId, session] {
            if (session != m_session) {
                qCInfo(lcImKit) << "a connection of a teacher who has signed out is not reported";
                return;
            }
            m_status = ImConnectionStatus::Connected;
            m_userId = userId;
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
    m_userId.clear();
    closeStore();
    // Nothing of hers reaches the next teacher's store: neither the records
    // she was handed while no store was open, nor those that answer her
    // requests from now on (they name her session, which ends here). What
    // the next teacher's own requests bring is kept, even before her store
    // opens.
    m_users.clear();
    m_unstoredUsers.clear();
    ++m_session;
    Q_EMIT loggedOut();
}

int ImKit::totalUnreadCount() const
{
    if (m_store.isOpen())
        return m_store.totalUnreadCount();
    return m_service ? m_service->totalUnreadCount() : 0;
}

bool ImKit::openStore(const QString &folder)
{
    if (m_store.isOpen() && m_store.folder() == folder)
        return true;
    QString error;
    const bool opened = m_store.open(folder, &error);
    if (!opened)
        qCWarning(lcImKit) << "message store not opened:" << error;
    // A message still stored as being sent was sent by an earlier run, or
    // before a sign-out: no answer for it can come any more, so it shows
    // failed, as a send that fails now does. Sending it again is the
    // teacher's choice. (The store open already is left alone above: its
    // messages under way are still answered.)
    if (opened) {
        if (const int unsent = m_store.failUnsent())
            qCInfo(lcImKit) << unsent << "messages left being sent now show as failed";
    }
    // The names and portraits kept with this user's messages, and over them
    // those handed while no store was open, which are newer.
    m_users.clear();
    if (opened)
        for (const ImUserInfo &user : m_store.users())
            m_users.insert(user.userId, user);
    for (auto it = m_unstoredUsers.cbegin(); it != m_unstoredUsers.cend(); ++it)
        m_users.insert(it.key(), it.value());
    if (opened && !m_unstoredUsers.isEmpty() && m_store.setUsers(m_unstoredUsers.values()))
        m_unstoredUsers.clear();
    Q_EMIT conversationsChanged();
    Q_EMIT unreadCountChanged();
    return opened;
}

void ImKit::closeStore()
{
    if (!m_store.isOpen())
        return;
    m_store.close();
    m_users.clear(); // they stay in the store
    Q_EMIT conversationsChanged();
    Q_EMIT unreadCountChanged();
}

QList<ImConversation> ImKit::getConversationList(const QList<int> &conversationTypes) const
{
    return m_store.conversations(conversationTypes);
}

QList<ImMessage> ImKit::getLatestMessages(int conversationType, const QString &targetId, int count,
                                          qint64 beforeId) const
{
    return m_store.latestMessages(conversationType, targetId, count, beforeId);
}

QList<ImMessage> ImKit::getMessagesAfter(int conversationType, const QString &targetId, qint64 afterId) const
{
    return m_store.messagesAfter(conversationType, targetId, afterId);
}

int ImKit::getUnreadCount(int conversationType, const QString &targetId) const
{
    return m_store.unreadCount(conversationType, targetId);
}

bool ImKit::clearMessagesUnreadStatus(int conversationType, const QString &targetId)
{
    if (m_store.markRead(conversationType, targetId) <= 0)
        return false;
    Q_EMIT unreadCountChanged();
    Q_EMIT conversationsChanged();
    return true;
}

void ImKit::clearMessagesUnreadStatusInBackground(int conversationType, const QString &targetId)
{
    static WorkQueue queue(1);
    queue.async([this, conversationType, targetId] {
        if (m_store.markRead(conversationType, targetId) <= 0)
            return;
        Dispatch::onMain([this] {
            Q_EMIT unreadCountChanged();
            Q_EMIT conversationsChanged();
        });
    });
}

QString ImKit::discussionName(const QString &discussionId) const
{
    return m_store.discussionName(discussionId);
}

void ImKit::setActiveConversation(int conversationType, const QString &targetId)
{
    std::lock_guard lock(m_activeMutex);
    m_activeType = conversationType;
    m_activeTarget = targetId;
}

void ImKit::clearActiveConversation(int conversationType, const QString &targetId)
{
    std::lock_guard lock(m_activeMutex);
    if (m_activeType == conversationType && m_activeTarget == targetId) {
        m_activeType = 0;
        m_activeTarget.clear();
    }
}

ImMessage ImKit::sendTextMessage(int conversationType, const QString &targetId, const QString &text)
{
    ImMessage m;
    m.conversationType = conversationType;
    m.targetId = targetId;
    m.kind = ImMessageKind::Text;
    m.content = text;
    return send(m);
}

ImMessage ImKit::sendImageMessage(int conversationType, const QString &targetId, const QByteArray &picture)
{
    ImMessage m;
    m.conversationType = conversationType;
    m.targetId = targetId;
    m.kind = ImMessageKind::Image;
    m.media = picture;
    return send(m);
}

ImMessage ImKit::sendVoiceMessage(int conversationType, const QString &targetId, const QByteArray &amr)
{
    ImMessage m;
    m.conversationType = conversationType;
    m.targetId = targetId;
    m.kind = ImMessageKind::Voice;
    m.media = amr;
    m.duration = std::max(0, ImAmrCodec::durationSeconds(amr));
    return send(m);
}

ImMessage ImKit::send(ImMessage message)
{
    message.outgoing = true;
    message.senderUserId = m_userId;
    message.sentTime = QDateTime::currentMSecsSinceEpoch();
    message.status = ImSentStatus::Sending;
    if (message.kind != ImMessageKind::Text && !ImMedia::acceptable(message.kind, message.media))
        return {};
    const std::optional<ImMessage> stored = m_store.addOutgoing(message);
    if (!stored)
        return {};
    ImMessage sent = *stored;
    Q_EMIT messageAdded(sent);
    Q_EMIT conversationsChanged();
    if (!m_service) {
        applyFailed(sent.messageId);
    } else {
        ImMessage outgoing = sent;
        outgoing.media = message.media;
        m_service->sendMessage(outgoing);
    }
    return sent;
}

void ImKit::applySent(qint64 messageId, const QString &uid, qint64 time)
{
    if (!m_store.markSent(messageId, uid, time))
        return;
    if (const std::optional<ImMessage> m = m_store.message(messageId))
        Q_EMIT messageChanged(*m);
    Q_EMIT conversationsChanged();
}

void ImKit::applyFailed(qint64 messageId)
{
    if (!m_store.markFailed(messageId))
        return;
    if (const std::optional<ImMessage> m = m_store.message(messageId))
        Q_EMIT messageChanged(*m);
    Q_EMIT conversationsChanged();
}

bool ImKit::receiveMessages(const QList<ImMessage> &messages, int left)
{
    // Stored here, on the caller's thread; the screens hear of it on the
    // main thread, a few dozen messages at a time so that the main loop
    // keeps turning while a long delivery comes in.
    bool complete = true;
    QList<ImMessage> incoming = messages;
    {
        std::lock_guard lock(m_activeMutex);
        for (ImMessage &m : incoming)
            m.read = m.conversationType == m_activeType && m.targetId == m_activeTarget;
    }
    const bool stored = m_store.isOpen();
    const QList<ImMessage> kept = stored ? m_store.addReceived(incoming, &complete) : incoming;
    // Each message is told how many follow it: the first of the delivery
    // `left` and all the others. A number the service gives that no int holds
    // with them, or one below zero, is unreadable and reads as 0, as in a
    // frame.
    if (left < 0 || qint64(left) + std::max<qsizetype>(kept.size() - 1, 0) > std::numeric_limits<int>::max())
        left = 0;
    constexpr qsizetype kAnnounce = 50;
    for (qsizetype from = 0; from < kept.size(); from += kAnnounce) {
        const QList<ImMessage> part = kept.mid(from, kAnnounce);
        const int after = left + int(kept.size() - from - part.size());
        toMain([this, part, after] {
            Q_EMIT messagesReceived(part);
            Q_EMIT unreadCountChanged();
            Q_EMIT conversationsChanged();
            const int count = int(part.size());
            for (int i = 0; i < count; ++i) {
                if (ImReceiveMessageDelegate *delegate = receiveMessageDelegate())
                    delegate->onMessageReceived(part.at(i), after + (count - 1 - i));
            }
        });
    }
    return complete;
}

void ImKit::serviceStatusChanged(int status)
{
    reportConnectionStatus(status);
}

bool ImKit::serviceReceived(const QList<ImMessage> &messages, int left)
{
    if (!m_store.isOpen())
        return false; // comes again with the next connection
    return receiveMessages(messages, left);
}

void ImKit::serviceSent(qint64 messageId, const QString &messageUId, qint64 sentTime)
{
    toMain([this, messageId, messageUId, sentTime] { applySent(messageId, messageUId, sentTime); });
}

void ImKit::serviceSendFailed(qint64 messageId, int error)
{
    qCInfo(lcImKit) << "message" << messageId << "not sent, error" << error;
    toMain([this, messageId] { applyFailed(messageId); });
}

void ImKit::serviceRoster(const QList<ImDiscussion> &discussions, const QList<ImUserInfo> &)
{
    m_store.setDiscussions(discussions);
    toMain([this] { Q_EMIT conversationsChanged(); });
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
    refreshUserInfoCache(info, userId, m_session);
}

void ImKit::refreshUserInfoCache(const ImUserInfo &info, const QString &userId, quint64 session)
{
    if (keepUser(info, userId, session))
        Q_EMIT userInfoChanged(userId);
}

bool ImKit::keepUser(const ImUserInfo &info, const QString &userId, quint64 session)
{
    if (session != m_session) {
        qCInfo(lcImKit) << "dropped a user record of a teacher who has signed out";
        return false;
    }
    const ImUserInfo record{userId, info.name, info.portraitUri};
    const auto it = m_users.constFind(userId);
    if (it != m_users.constEnd() && it->name == record.name && it->portraitUri == record.portraitUri)
        return true; // kept already
    m_users.insert(userId, record);
    // Kept for this teacher's store when none is open (yet).
    if (!m_store.isOpen() || !m_store.setUsers({record}))
        m_unstoredUsers.insert(userId, record);
    return true;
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
    // The answer belongs to the session it was asked in.
    source->getUserInfoWithUserId(userId, [this, userId, completion, session = m_session](const ImUserInfo &info) {
        toMain([this, userId, completion, info, session] {
            if (!keepUser(info, userId, session))
                return;
            completion(info);
            Q_EMIT userInfoChanged(userId);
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
    m_userId.clear();
    m_service.reset();
    m_store.close();
    clearActiveConversation(m_activeType, m_activeTarget);
    m_statusDelegate = {};
    m_messageDelegate = {};
    m_dataSource = {};
    m_users.clear();
    m_unstoredUsers.clear();
    m_session = 0;
}
