#pragma once
#include "platform/im/ImTypes.h"

#include <QList>
#include <QString>
#include <mutex>
#include <optional>

struct sqlite3;

// The kit's messages on the device: one SQLite file with the messages, the
// conversations they form (latest message first), the unread flags of
// incoming messages and the users' names and portraits, plus a folder of the
// pictures and voice files.
//
// Safe to use from any thread. Writes go through one connection under one
// lock; reads through a second connection under a lock of their own, so
// that (with SQLite's write-ahead log) the screens reading on the main
// thread never wait for the service's thread storing a delivery.
//
// Everything lives in the folder given to open(): "messages.db" and
// "media/<message id>.<png|jpg|amr>". No name from outside becomes part of a
// path: media files are named by the store's own ids.
//
// Times read back are checked as the service's are (ImTime::isReadable): a
// stored message with an unreadable time (from a store written before that
// check) is left out of every read and count, and a conversation's
// unreadable time reads as that of its latest readable message.
class ImMessageStore
{
public:
    ImMessageStore() = default;
    ~ImMessageStore();
    ImMessageStore(const ImMessageStore &) = delete;
    ImMessageStore &operator=(const ImMessageStore &) = delete;

    // Opens (creating when missing) the store in `folder`.
    bool open(const QString &folder, QString *error = nullptr);
    void close();
    bool isOpen() const;
    QString folder() const;

    // Stores incoming messages in the given order, a few dozen per
    // transaction. A message whose service id is stored already is skipped;
    // media that is not acceptable for its kind is dropped (the message
    // stays, without a file); a message marked read is stored read. Returns the messages stored now, with their ids
    // and files; `complete` tells whether every transaction went through.
    QList<ImMessage> addReceived(const QList<ImMessage> &messages, bool *complete = nullptr);
    // Stores an outgoing message as being sent, with its media file.
    std::optional<ImMessage> addOutgoing(const ImMessage &message);
    // The service took the message: its id and time.
    bool markSent(qint64 messageId, const QString &messageUId, qint64 sentTime);
    bool markFailed(qint64 messageId);
    // Every outgoing message still being sent turns failed: for a store
    // just opened, whose sends of an earlier run (or an earlier session)
    // can no longer be answered. How many turned.
    int failUnsent();

    std::optional<ImMessage> message(qint64 messageId) const;
    // Up to `count` messages of the conversation before `beforeId` (0: the
    // latest), oldest first.
    QList<ImMessage> latestMessages(int conversationType, const QString &targetId, int count,
                                    qint64 beforeId = 0) const;
    // Every message of the conversation after `afterId`, oldest first.
    QList<ImMessage> messagesAfter(int conversationType, const QString &targetId, qint64 afterId) const;

    // The conversations of the given types (all when empty), the one with
    // the latest message first.
    QList<ImConversation> conversations(const QList<int> &types = {}) const;
    int unreadCount(int conversationType, const QString &targetId) const;
    int totalUnreadCount() const;
    // Marks the conversation's incoming messages read; how many were unread.
    int markRead(int conversationType, const QString &targetId);

    void setDiscussions(const QList<ImDiscussion> &discussions);
    QString discussionName(const QString &discussionId) const;

    // The names and portraits the app handed the kit, one record a user
    // id, the latest kept.
    bool setUsers(const QList<ImUserInfo> &users);
    QList<ImUserInfo> users() const;

private:
    bool openLocked(const QString &folder, QString *error);
    void closeLocked();
    std::optional<qint64> insertLocked(const ImMessage &message, bool incoming);
    QString writeMediaLocked(qint64 id, const ImMessage &message);

    sqlite3 *m_db = nullptr;   // writes
    sqlite3 *m_read = nullptr; // reads
    QString m_folder;
    mutable std::recursive_mutex m_mutex;
    mutable std::mutex m_readMutex;
};
