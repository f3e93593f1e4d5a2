#include "ImMessageStore.h"

#include "platform/im/ImMedia.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include "platform/AtomicFile.h"
#include <QVariant>

#include <limits>

#include <sqlite3.h>

Q_LOGGING_CATEGORY(lcImStore, "tc.platform.im.store")

namespace {

const char *const kSchema = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
CREATE TABLE IF NOT EXISTS messages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uid TEXT UNIQUE,
    conv_type INTEGER NOT NULL,
    target TEXT NOT NULL,
    sender TEXT NOT NULL,
    outgoing INTEGER NOT NULL,
    kind TEXT NOT NULL,
    content TEXT NOT NULL DEFAULT '',
    duration INTEGER NOT NULL DEFAULT 0,
    media TEXT NOT NULL DEFAULT '',
    sent_time INTEGER NOT NULL,
    status INTEGER NOT NULL,
    unread INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS messages_by_conversation ON messages (conv_type, target, id);
-- The unread messages with their times, so that counting those whose time
-- is readable reads this index alone (it replaces one without the times).
DROP INDEX IF EXISTS messages_unread;
CREATE INDEX IF NOT EXISTS messages_unread_times ON messages (conv_type, target, unread, sent_time)
    WHERE unread = 1;
-- The teacher's messages still being sent (status 0), so that those an
-- earlier run left so are found without reading every message; made here
-- for a store written before it too (once: it then stays).
CREATE INDEX IF NOT EXISTS messages_sending ON messages (status) WHERE outgoing = 1 AND status = 0;
CREATE TABLE IF NOT EXISTS conversations (
    conv_type INTEGER NOT NULL,
    target TEXT NOT NULL,
    last_id INTEGER NOT NULL,
    last_time INTEGER NOT NULL,
    PRIMARY KEY (conv_type, target)
);
CREATE TABLE IF NOT EXISTS discussions (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS users (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    portrait TEXT NOT NULL
);
)sql";

const char *const kMessageColumns =
    "id, uid, conv_type, target, sender, outgoing, kind, content, duration, media, sent_time, status, unread";

// A time read back is checked as one from the service is (ImTime::isReadable):
// a store written before the service's times were checked may hold others.
// A message whose time is unreadable is left out of every read and count,
// as the service leaves out such a message; a conversation whose own time
// is unreadable takes that of its latest readable message.
QByteArray readableTime(const char *column)
{
    return QByteArray(column) + " BETWEEN " + QByteArray::number(-ImTime::kMaxMs) + " AND " +
           QByteArray::number(ImTime::kMaxMs);
}

// One prepared statement; values are always bound.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            qCWarning(lcImStore) << "statement not prepared:" << sqlite3_errmsg(db);
            m_stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_stmt != nullptr; }
    Statement &bind(const QVariant &value)
    {
        if (!m_stmt)
            return *this;
        const int i = ++m_bound;
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Bool:
            sqlite3_bind_int64(m_stmt, i, value.toLongLong());
            break;
        default:
            if (value.isNull()) {
                sqlite3_bind_null(m_stmt, i);
            } else {
                const QByteArray utf8 = value.toString().toUtf8();
                sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            }
        }
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    bool run() { return step() == SQLITE_DONE; }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    QString text(int column) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return data ? QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column)) : QString();
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_bound = 0;
};

// Reads the message columns starting at `first`.
ImMessage readMessage(const Statement &st, const QString &mediaFolder, int first = 0)
{
    ImMessage m;
    m.messageId = st.integer(first);
    m.messageUId = st.text(first + 1);
    m.conversationType = int(st.integer(first + 2));
    m.targetId = st.text(first + 3);
    m.senderUserId = st.text(first + 4);
    m.outgoing = st.integer(first + 5) != 0;
    if (!ImMessage::kindFromName(st.text(first + 6), &m.kind))
        m.kind = ImMessageKind::Text;
    m.content = st.text(first + 7);
    m.duration = int(st.integer(first + 8));
    const QString media = st.text(first + 9);
    if (!media.isEmpty())
        m.mediaPath = mediaFolder + QLatin1Char('/') + media;
    m.sentTime = st.integer(first + 10);
    m.status = static_cast<ImSentStatus>(st.integer(first + 11));
    m.read = !m.outgoing && st.integer(first + 12) == 0;
    return m;
}

bool exec(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    qCWarning(lcImStore) << "statement failed:" << (message ? message : "");
    sqlite3_free(message);
    return false;
}

// Runs `fn` in one transaction; rolls back when it answers false.
template <class Fn> bool transaction(sqlite3 *db, Fn fn)
{
    if (!exec(db, "BEGIN IMMEDIATE"))
        return false;
    if (!fn()) {
        exec(db, "ROLLBACK");
        return false;
    }
    return exec(db, "COMMIT");
}

} // namespace

ImMessageStore::~ImMessageStore()
{
    close();
}

bool ImMessageStore::open(const QString &folder, QString *error)
{
    std::lock_guard lock(m_mutex);
    std::lock_guard readLock(m_readMutex);
    closeLocked();
    if (openLocked(folder, error))
        return true;
    closeLocked();
    return false;
}

bool ImMessageStore::openLocked(const QString &folder, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (folder.isEmpty() || !QDir().mkpath(folder + QStringLiteral("/media")))
        return fail(QStringLiteral("cannot create the store folder"));
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/messages.db"));
    if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
    sqlite3_busy_timeout(m_db, 2000);
    if (!exec(m_db, kSchema))
        return fail(QString::fromUtf8(sqlite3_errmsg(m_db)));
    if (sqlite3_open_v2(path.constData(), &m_read, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(m_read)));
    sqlite3_busy_timeout(m_read, 2000);
    QFile::setPermissions(QString::fromLocal8Bit(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_folder = folder;
    return true;
}

void ImMessageStore::close()
{
    std::lock_guard lock(m_mutex);
    std::lock_guard readLock(m_readMutex);
    closeLocked();
}

void ImMessageStore::closeLocked()
{
    if (m_read)
        sqlite3_close_v2(m_read);
    if (m_db)
        sqlite3_close_v2(m_db);
    m_read = nullptr;
    m_db = nullptr;
    m_folder.clear();
}

bool ImMessageStore::isOpen() const
{
    std::lock_guard lock(m_readMutex);
    return m_read != nullptr;
}

QString ImMessageStore::folder() const
{
    std::lock_guard lock(m_readMutex);
    return m_folder;
}

std::optional<qint64> ImMessageStore::insertLocked(const ImMessage &m, bool incoming)
{
    Statement insert(m_db, "INSERT OR IGNORE INTO messages (uid, conv_type, target, sender, outgoing, kind, content, "
                           "duration, sent_time, status, unread) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(m.messageUId.isEmpty() ? QVariant() : QVariant(m.messageUId))
        .bind(m.conversationType)
        .bind(m.targetId)
        .bind(m.senderUserId)
        .bind(incoming ? 0 : 1)
        .bind(ImMessage::kindName(m.kind))
        .bind(m.content)
        .bind(m.duration)
        .bind(m.sentTime)
        .bind(int(incoming ? ImSentStatus::Received : ImSentStatus::Sending))
        .bind(incoming && !m.read ? 1 : 0);
    if (!insert.run() || sqlite3_changes(m_db) != 1)
        return std::nullopt; // failed, or known already
    const qint64 id = sqlite3_last_insert_rowid(m_db);
    Statement conv(m_db, "INSERT INTO conversations (conv_type, target, last_id, last_time) VALUES (?, ?, ?, ?) "
                         "ON CONFLICT (conv_type, target) DO UPDATE SET last_id = excluded.last_id, "
                         "last_time = max(conversations.last_time, excluded.last_time)");
    conv.bind(m.conversationType).bind(m.targetId).bind(id).bind(m.sentTime);
    if (!conv.run())
        return std::nullopt;
    return id;
}

QString ImMessageStore::writeMediaLocked(qint64 id, const ImMessage &m)
{
    const QString suffix = ImMedia::fileSuffix(m.kind, m.media);
    if (suffix.isEmpty())
        return {};
    const QString name = QStringLiteral("%1.%2").arg(id).arg(suffix);
    if (!AtomicFile::write(m_folder + QStringLiteral("/media/") + name, m.media)) {
        qCWarning(lcImStore) << "media file not written for message" << id;
        return {};
    }
    Statement update(m_db, "UPDATE messages SET media = ? WHERE id = ?");
    update.bind(name).bind(id);
    return update.run() ? name : QString();
}

QList<ImMessage> ImMessageStore::addReceived(const QList<ImMessage> &messages, bool *complete)
{
    QList<ImMessage> stored;
    bool all = true;
    // A few dozen messages per transaction: a write on the main thread
    // (a read mark, a message being sent) never waits long for the lock.
    constexpr qsizetype kChunk = 50;
    for (qsizetype from = 0; from < messages.size(); from += kChunk) {
        std::lock_guard lock(m_mutex);
        if (!m_db) {
            all = false;
            break;
        }
        QList<ImMessage> chunk;
        const bool ok = transaction(m_db, [&] {
            for (qsizetype i = from; i < std::min(messages.size(), from + kChunk); ++i) {
                const ImMessage &m = messages.at(i);
                const std::optional<qint64> id = insertLocked(m, true);
                if (!id)
                    continue;
                ImMessage copy = m;
                copy.messageId = *id;
                copy.outgoing = false;
                copy.status = ImSentStatus::Received;
                if (m.kind != ImMessageKind::Text) {
                    const QString name = writeMediaLocked(*id, m);
                    copy.mediaPath = name.isEmpty() ? QString() : m_folder + QStringLiteral("/media/") + name;
                }
                copy.media.clear();
                chunk.append(copy);
            }
            return true;
        });
        if (ok)
            stored += chunk;
        all = all && ok;
    }
    if (complete)
        *complete = all;
    return stored;
}

std::optional<ImMessage> ImMessageStore::addOutgoing(const ImMessage &message)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return std::nullopt;
    ImMessage copy = message;
    const bool ok = transaction(m_db, [&] {
        const std::optional<qint64> id = insertLocked(message, false);
        if (!id)
            return false;
        copy.messageId = *id;
        if (message.kind != ImMessageKind::Text) {
            const QString name = writeMediaLocked(*id, message);
            if (name.isEmpty())
                return false;
            copy.mediaPath = m_folder + QStringLiteral("/media/") + name;
        }
        return true;
    });
    if (!ok)
        return std::nullopt;
    copy.outgoing = true;
    copy.status = ImSentStatus::Sending;
    copy.read = true;
    return copy;
}

bool ImMessageStore::markSent(qint64 messageId, const QString &messageUId, qint64 sentTime)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return false;
    return transaction(m_db, [&] {
        Statement update(m_db, "UPDATE messages SET uid = ?, sent_time = ?, status = ? WHERE id = ? AND outgoing = 1");
        update.bind(messageUId).bind(sentTime).bind(int(ImSentStatus::Sent)).bind(messageId);
        if (!update.run() || sqlite3_changes(m_db) != 1)
            return false;
        Statement conv(m_db, "UPDATE conversations SET last_time = max(last_time, ?) WHERE last_id = ?");
        conv.bind(sentTime).bind(messageId);
        return conv.run();
    });
}

bool ImMessageStore::markFailed(qint64 messageId)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return false;
    Statement update(m_db, "UPDATE messages SET status = ? WHERE id = ? AND outgoing = 1 AND status = ?");
    update.bind(int(ImSentStatus::Failed)).bind(messageId).bind(int(ImSentStatus::Sending));
    return update.run() && sqlite3_changes(m_db) == 1;
}

int ImMessageStore::failUnsent()
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return 0;
    // The condition written out as the index of those still being sent has
    // it, so that this reads that index and no message besides.
    static_assert(int(ImSentStatus::Sending) == 0);
    Statement update(m_db, "UPDATE messages SET status = ? WHERE outgoing = 1 AND status = 0");
    update.bind(int(ImSentStatus::Failed));
    return update.run() ? sqlite3_changes(m_db) : 0;
}

std::optional<ImMessage> ImMessageStore::message(qint64 messageId) const
{
    std::lock_guard lock(m_readMutex);
    if (!m_read)
        return std::nullopt;
    const QByteArray sql =
        QByteArrayLiteral("SELECT ") + kMessageColumns + " FROM messages WHERE id = ? AND " + readableTime("sent_time");
    Statement st(m_read, sql.constData());
    st.bind(messageId);
    if (st.step() != SQLITE_ROW)
        return std::nullopt;
    return readMessage(st, m_folder + QStringLiteral("/media"));
}

QList<ImMessage> ImMessageStore::latestMessages(int conversationType, const QString &targetId, int count,
                                                qint64 beforeId) const
{
    std::lock_guard lock(m_readMutex);
    QList<ImMessage> list;
    if (!m_read || count <= 0)
        return list;
    const QByteArray sql = QByteArrayLiteral("SELECT ") + kMessageColumns +
                           " FROM messages WHERE conv_type = ? AND target = ? AND id < ? AND " +
                           readableTime("sent_time") + " ORDER BY id DESC LIMIT ?";
    Statement st(m_read, sql.constData());
    st.bind(conversationType).bind(targetId).bind(beforeId > 0 ? beforeId : std::numeric_limits<qint64>::max());
    st.bind(count);
    const QString media = m_folder + QStringLiteral("/media");
    while (st.step() == SQLITE_ROW)
        list.prepend(readMessage(st, media));
    return list;
}

QList<ImMessage> ImMessageStore::messagesAfter(int conversationType, const QString &targetId, qint64 afterId) const
{
    std::lock_guard lock(m_readMutex);
    QList<ImMessage> list;
    if (!m_read)
        return list;
    const QByteArray sql = QByteArrayLiteral("SELECT ") + kMessageColumns +
                           " FROM messages WHERE conv_type = ? AND target = ? AND id > ? AND " +
                           readableTime("sent_time") + " ORDER BY id";
    Statement st(m_read, sql.constData());
    st.bind(conversationType).bind(targetId).bind(afterId);
    const QString media = m_folder + QStringLiteral("/media");
    while (st.step() == SQLITE_ROW)
        list.append(readMessage(st, media));
    return list;
}

QList<ImConversation> ImMessageStore::conversations(const QList<int> &types) const
{
    std::lock_guard lock(m_readMutex);
    QList<ImConversation> list;
    if (!m_read)
        return list;
    // The latest message shown is the latest readable one (normally the
    // last stored); a conversation without one is left out.
    const QByteArray sql =
        QByteArrayLiteral("SELECT c.conv_type, c.target, CASE WHEN ") + readableTime("c.last_time") +
        " THEN c.last_time ELSE m.sent_time END AS shown_time, d.name, "
        "(SELECT COUNT(*) FROM messages u WHERE u.conv_type = c.conv_type AND u.target = c.target "
        "AND u.unread = 1 AND " +
        readableTime("u.sent_time") + "), m." + QByteArray(kMessageColumns).replace(", ", ", m.") +
        " FROM conversations c JOIN messages m ON m.id = (SELECT l.id FROM messages l WHERE l.conv_type = "
        "c.conv_type AND l.target = c.target AND " +
        readableTime("l.sent_time") +
        " ORDER BY l.id DESC LIMIT 1) "
        "LEFT JOIN discussions d ON c.conv_type = 2 AND d.id = c.target "
        "ORDER BY shown_time DESC, c.last_id DESC";
    Statement st(m_read, sql.constData());
    const QString media = m_folder + QStringLiteral("/media");
    while (st.step() == SQLITE_ROW) {
        ImConversation c;
        c.conversationType = int(st.integer(0));
        if (!types.isEmpty() && !types.contains(c.conversationType))
            continue;
        c.targetId = st.text(1);
        c.sentTime = st.integer(2);
        c.conversationTitle = st.text(3);
        c.unreadMessageCount = int(st.integer(4));
        c.latestMessage = readMessage(st, media, 5);
        list.append(c);
    }
    return list;
}

int ImMessageStore::unreadCount(int conversationType, const QString &targetId) const
{
    std::lock_guard lock(m_readMutex);
    if (!m_read)
        return 0;
    const QByteArray sql = "SELECT COUNT(*) FROM messages WHERE conv_type = ? AND target = ? AND unread = 1 AND " +
                           readableTime("sent_time");
    Statement st(m_read, sql.constData());
    st.bind(conversationType).bind(targetId);
    return st.step() == SQLITE_ROW ? int(st.integer(0)) : 0;
}

int ImMessageStore::totalUnreadCount() const
{
    std::lock_guard lock(m_readMutex);
    if (!m_read)
        return 0;
    const QByteArray sql = "SELECT COUNT(*) FROM messages WHERE unread = 1 AND " + readableTime("sent_time");
    Statement st(m_read, sql.constData());
    return st.step() == SQLITE_ROW ? int(st.integer(0)) : 0;
}

int ImMessageStore::markRead(int conversationType, const QString &targetId)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return 0;
    Statement st(m_db, "UPDATE messages SET unread = 0 WHERE conv_type = ? AND target = ? AND unread = 1");
    st.bind(conversationType).bind(targetId);
    return st.run() ? sqlite3_changes(m_db) : 0;
}

void ImMessageStore::setDiscussions(const QList<ImDiscussion> &discussions)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return;
    transaction(m_db, [&] {
        for (const ImDiscussion &d : discussions) {
            Statement st(m_db, "INSERT INTO discussions (id, name) VALUES (?, ?) "
                               "ON CONFLICT (id) DO UPDATE SET name = excluded.name");
            st.bind(d.discussionId).bind(d.discussionName);
            if (!st.run())
                return false;
        }
        return true;
    });
}

QString ImMessageStore::discussionName(const QString &discussionId) const
{
    std::lock_guard lock(m_readMutex);
    if (!m_read)
        return {};
    Statement st(m_read, "SELECT name FROM discussions WHERE id = ?");
    st.bind(discussionId);
    return st.step() == SQLITE_ROW ? st.text(0) : QString();
}

bool ImMessageStore::setUsers(const QList<ImUserInfo> &users)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return false;
    return transaction(m_db, [&] {
        for (const ImUserInfo &user : users) {
            Statement st(m_db, "INSERT INTO users (id, name, portrait) VALUES (?, ?, ?) "
                               "ON CONFLICT (id) DO UPDATE SET name = excluded.name, portrait = excluded.portrait");
            st.bind(user.userId).bind(user.name).bind(user.portraitUri);
            if (!st.run())
                return false;
        }
        return true;
    });
}

QList<ImUserInfo> ImMessageStore::users() const
{
    QList<ImUserInfo> users;
    std::lock_guard lock(m_readMutex);
    if (!m_read)
        return users;
    Statement st(m_read, "SELECT id, name, portrait FROM users");
    while (st.step() == SQLITE_ROW)
        users.append(ImUserInfo{st.text(0), st.text(1), st.text(2)});
    return users;
}
