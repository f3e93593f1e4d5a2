#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

struct sqlite3;

// The chat service's messages: one SQLite file. Every message gets a
// sequence number (its service id) and a time when it is posted, and waits
// in the inbox of each recipient until that recipient confirms it.
class ChatStore
{
public:
    struct Message
    {
        qint64 seq = 0;
        qint64 time = 0; // milliseconds since 1970
        QString sender;
        int conversationType = 1; // 1 private, 2 discussion
        QString target;           // as addressed: the recipient, or the discussion
        QString kind;             // "text", "image", "voice"
        QString text;
        int duration = 0;
        QByteArray media;
    };

    ChatStore() = default;
    ~ChatStore();
    ChatStore(const ChatStore &) = delete;
    ChatStore &operator=(const ChatStore &) = delete;

    bool open(const QString &path, QString *error = nullptr);

    // Stores the message (its seq is given here; a zero time becomes now)
    // and puts it into every recipient's inbox, in one transaction.
    std::optional<Message> post(Message message, const QStringList &recipients);
    // Up to `limit` messages waiting for `user` after `afterSeq`, in order.
    QList<Message> pending(const QString &user, qint64 afterSeq, int limit) const;
    int pendingCount(const QString &user, qint64 afterSeq) const;
    // The user has the messages up to `seq`.
    void acknowledge(const QString &user, qint64 seq);

    // A flag kept in the file (the demo messages were made).
    bool flag(const QString &name) const;
    void setFlag(const QString &name);

private:
    sqlite3 *m_db = nullptr;
    mutable std::mutex m_mutex;
};
