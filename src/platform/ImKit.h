#pragma once
#include "WeakDelegate.h"
#include "platform/im/ImMessageStore.h"
#include "platform/im/ImTypes.h"
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

// Connection states the kit reports.
namespace ImConnectionStatus {
enum : int {
    Connected = 0,
    NetworkUnavailable = 1,
    KickedOffByOtherClient = 6, // the account signed in on another device
    Unconnected = 11,
    TokenIncorrect = 31004, // the service refused the token while reconnecting
};
}

// Why a message could not be sent.
namespace ImSendError {
enum : int {
    NotConnected = 30001, // no connection to the service
    Refused = 30002,      // the service did not take it (unknown target, bad media)
    Lost = 30003,         // the connection ended before the service answered
    NotStored = 30004,    // the kit could not keep it (no store, bad media)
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

// What the service tells the kit. Every call comes on the service's own
// thread; the listener takes care of moving work to the main thread.
class ImServiceListener
{
public:
    virtual ~ImServiceListener() = default;
    // The connection changed after it first stood (ImConnectionStatus).
    virtual void serviceStatusChanged(int status) {}
    // Incoming messages in the service's order; `left` more are on their
    // way in the same delivery. True when the listener has kept them: only
    // then does the service confirm them, else they come again with the
    // next connection.
    virtual bool serviceReceived(const QList<ImMessage> &messages, int left) { return false; }
    // The service took the message the kit numbered `messageId`.
    virtual void serviceSent(qint64 messageId, const QString &messageUId, qint64 sentTime) {}
    virtual void serviceSendFailed(qint64 messageId, int error) {}
    // The user's discussions and the people the user may write to.
    virtual void serviceRoster(const QList<ImDiscussion> &discussions, const QList<ImUserInfo> &contacts) {}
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
    // Set before the first connect; not owned.
    virtual void setListener(ImServiceListener *listener) { m_listener = listener; }
    ImServiceListener *listener() const { return m_listener; }
    // Calls exactly one of the callbacks, from any thread.
    virtual void connect(const QString &appKey, const QString &token, ConnectCallbacks callbacks) = 0;
    virtual void logout() = 0;
    // The unread count of a service that keeps it itself (the kit asks
    // only while it has no store of its own).
    virtual int totalUnreadCount() const { return 0; }
    virtual void setDeviceToken(const QString &token) {}
    // Sends a stored message (its `messageId` numbers it, `media` carries
    // its bytes); the answer comes as serviceSent or serviceSendFailed.
    virtual void sendMessage(const ImMessage &message) {}

protected:
    ImServiceListener *m_listener = nullptr;
};

// The instant-messaging kit and client facade of the app (one for the
// process). Every delegate and callback is called on the main thread,
// whatever thread the service reports on. Delegates are held without
// ownership; a delegate that is a QObject is not called once it is gone.
//
// The kit keeps the signed-in user's messages in a store (ImMessageStore)
// in a folder the app names (openStore); the conversation list, the
// conversations, the unread counts and sending work on that store. The
// service (ImKitService) carries messages to and from the instant-messaging
// service. When the settings name a service address (--im-service),
// initWithAppKey installs the web-socket service for it.
class ImKit : public QObject, private ImServiceListener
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
    // given, drops them once it is gone. A success that comes after a
    // log-out (another session) is not reported.
    void connectWithToken(const QString &token, std::function<void(const QString &userId)> success,
                          std::function<void(int status)> error, std::function<void()> tokenIncorrect,
                          const QObject *guard = nullptr);
    // Logs the client out of the service and closes the message store, so
    // that nothing of this user stays on show. Her session ends: the user
    // records handed while no store was open are dropped, and so is every
    // record handed later for her session (an answer to her request still
    // on its way), rather than written into the next teacher's store.
    void logout();
    // The teacher's session the kit serves: a number that changes at every
    // log-out. Whoever asks for a user record notes it when the request
    // goes out and hands the answer back with it (refreshUserInfoCache), so
    // that the answer is told from one of the next teacher's own requests.
    quint64 session() const { return m_session; }
    int totalUnreadCount() const;
    int connectionStatus() const { return m_status; }
    // The user of the last successful connection.
    QString currentUserId() const { return m_userId; }

    // The message store, in `folder` (the app's per-user folder for chat).
    // Opening another folder closes the one before. A store opened anew
    // shows its messages left being sent (by an earlier run, or before a
    // sign-out) as failed; opening the store open already changes nothing.
    bool openStore(const QString &folder);
    void closeStore();
    bool isStoreOpen() const { return m_store.isOpen(); }
    ImMessageStore &store() { return m_store; }

    // Conversations and messages (main thread).
    QList<ImConversation> getConversationList(const QList<int> &conversationTypes) const;
    // Up to `count` messages of the conversation before `beforeId` (0: the
    // latest), oldest first.
    QList<ImMessage> getLatestMessages(int conversationType, const QString &targetId, int count,
                                       qint64 beforeId = 0) const;
    QList<ImMessage> getMessagesAfter(int conversationType, const QString &targetId, qint64 afterId) const;
    int getUnreadCount(int conversationType, const QString &targetId) const;
    // Marks the conversation read; true when anything was unread.
    bool clearMessagesUnreadStatus(int conversationType, const QString &targetId);
    // The same off the main thread (thousands of unread messages take a
    // while to write); the signals follow on the main thread.
    void clearMessagesUnreadStatusInBackground(int conversationType, const QString &targetId);
    QString discussionName(const QString &discussionId) const;
    // The conversation on screen: what arrives for it is stored read.
    void setActiveConversation(int conversationType, const QString &targetId);
    void clearActiveConversation(int conversationType, const QString &targetId);

    // Sending: the message is stored at once (being sent) and handed to the
    // service; the answer updates it (messageChanged). A message that
    // cannot be stored comes back with messageId 0. Pictures are PNG or
    // JPEG bytes, voice an AMR file.
    ImMessage sendTextMessage(int conversationType, const QString &targetId, const QString &text);
    ImMessage sendImageMessage(int conversationType, const QString &targetId, const QByteArray &picture);
    ImMessage sendVoiceMessage(int conversationType, const QString &targetId, const QByteArray &amr);

    void setConnectionStatusDelegate(ImConnectionStatusDelegate *delegate);
    ImConnectionStatusDelegate *connectionStatusDelegate() const;
    void setReceiveMessageDelegate(ImReceiveMessageDelegate *delegate);
    ImReceiveMessageDelegate *receiveMessageDelegate() const;
    void setUserInfoDataSource(ImUserInfoDataSource *dataSource);
    ImUserInfoDataSource *userInfoDataSource() const;

    // The kit's cache of user records, refreshed by the app. The records are
    // kept with the messages (a record handed while no store is open goes
    // into the next one opened, unless a log-out comes between), so a later
    // start shows the names at once. A record answers a request of the
    // session it names (session()); one of a session that has ended is
    // dropped. Without a session, it is one of the current session.
    void refreshUserInfoCache(const ImUserInfo &info, const QString &userId);
    void refreshUserInfoCache(const ImUserInfo &info, const QString &userId, quint64 session);
    // The cached record, or the data source's answer (then cached) through
    // `completion`; nothing when neither knows the user, or when the
    // session it was asked in has ended before the answer came.
    void userInfo(const QString &userId, std::function<void(const ImUserInfo &)> completion);
    bool cachedUserInfo(const QString &userId, ImUserInfo *out) const;

    // Reports from the service (any thread); tests call them to simulate
    // the service.
    void reportConnectionStatus(int status);
    void reportMessageReceived(const ImMessage &message, int left);
    // A delivery of incoming messages (any thread): stored, then announced;
    // false when not all of it could be stored. `left`, the number still to
    // come after it, reads as 0 when it is below zero or no int holds it
    // with the messages of the delivery.
    bool receiveMessages(const QList<ImMessage> &messages, int left);

    // Back to the state of a fresh process (tests).
    void resetForTesting();

Q_SIGNALS:
    void connectionStatusChanged(int status);
    void loggedOut();
    // Incoming messages, just stored (emitted before the receive delegate
    // hears of them).
    void messagesReceived(const QList<ImMessage> &messages);
    // An outgoing message was stored, or its state changed.
    void messageAdded(const ImMessage &message);
    void messageChanged(const ImMessage &message);
    // Unread counts changed (read marks, new messages, another store).
    void unreadCountChanged();
    // The conversation list may look different.
    void conversationsChanged();
    void userInfoChanged(const QString &userId);

private:
    ImKit() = default;
    ImMessage send(ImMessage message);
    void applySent(qint64 messageId, const QString &uid, qint64 time);
    void applyFailed(qint64 messageId);
    // False (and nothing kept) for a record of a session that has ended.
    bool keepUser(const ImUserInfo &info, const QString &userId, quint64 session);

    // ImServiceListener, on the service's thread.
    void serviceStatusChanged(int status) override;
    bool serviceReceived(const QList<ImMessage> &messages, int left) override;
    void serviceSent(qint64 messageId, const QString &messageUId, qint64 sentTime) override;
    void serviceSendFailed(qint64 messageId, int error) override;
    void serviceRoster(const QList<ImDiscussion> &discussions, const QList<ImUserInfo> &contacts) override;

    QString m_appKey;
    bool m_initialized = false;
    QString m_deviceToken;
    int m_status = ImConnectionStatus::Unconnected;
    QString m_userId;
    std::unique_ptr<ImKitService> m_service;
    ImMessageStore m_store;
    WeakDelegate<ImConnectionStatusDelegate> m_statusDelegate;
    WeakDelegate<ImReceiveMessageDelegate> m_messageDelegate;
    WeakDelegate<ImUserInfoDataSource> m_dataSource;
    QHash<QString, ImUserInfo> m_users;
    QHash<QString, ImUserInfo> m_unstoredUsers; // of this session, handed while no store was open
    quint64 m_session = 0;                      // see session()
    mutable std::mutex m_activeMutex;           // the service's thread reads it
    int m_activeType = 0;
    QString m_activeTarget;
};
