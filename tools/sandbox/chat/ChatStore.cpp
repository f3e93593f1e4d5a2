/*
 * Keeps chat messages in one SQLite file. open creates the tables; post writes a message row and
 * one inbox row per recipient in a single transaction; pending and pendingCount read a user's
 * inbox joined to the messages in seq order; acknowledge deletes inbox rows up to a seq and leaves
 * the message rows. Each method after the destructor takes m_mutex, and until open succeeds each
 * one returns nothing, false, zero or an empty list. Statement wraps one prepared statement for
 * the length of a single call.
 */
#include "ChatStore.h"

#include <QDateTime>
#include <QFile>

#include <sqlite3.h>

namespace {

// WAL lets readers go on while a writer commits. The inbox key (user, seq) holds a message at most
// once per user, and WITHOUT ROWID stores those rows ordered by that key.
const char *const kSchema = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
CREATE TABLE IF NOT EXISTS message (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    time INTEGER NOT NULL,
    sender TEXT NOT NULL,
    conv_type INTEGER NOT NULL,
    target TEXT NOT NULL,
    kind TEXT NOT NULL,
    text TEXT NOT NULL DEFAULT '',
    duration INTEGER NOT NULL DEFAULT 0,
    media BLOB
);
CREATE TABLE IF NOT EXISTS inbox (
    user TEXT NOT NULL,
    seq INTEGER NOT NULL,
    PRIMARY KEY (user, seq)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS flag (name TEXT PRIMARY KEY);
)sql";

// A prepared statement with bound values.
class Statement
{
public:
    // A failed prepare leaves m_stmt null; step() then returns SQLITE_ERROR without calling
    // SQLite, and sqlite3_finalize accepts a null statement.
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Each bind takes the next parameter index, starting at SQLite's first index 1, so calls must
    // come in the order of the ? marks. SQLITE_TRANSIENT makes SQLite copy the bytes, which
    // matters because utf8 is freed when this returns.
    Statement &text(const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(m_stmt, ++m_n, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &integer(qint64 value)
    {
        sqlite3_bind_int64(m_stmt, ++m_n, value);
        return *this;
    }
    Statement &blob(const QByteArray &value)
    {
        // An empty array is stored as NULL in the nullable media column, and columnBlob turns NULL
        // back into an empty array.
        if (value.isEmpty())
            sqlite3_bind_null(m_stmt, ++m_n);
        else
            sqlite3_bind_blob(m_stmt, ++m_n, value.constData(), int(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    qint64 columnInt(int i) const { return sqlite3_column_int64(m_stmt, i); }
    QString columnText(int i) const
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, i)) : QString();
    }
    QByteArray columnBlob(int i) const
    {
        const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, i));
        return p ? QByteArray(p, sqlite3_column_bytes(m_stmt, i)) : QByteArray();
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_n = 0;
};

} // namespace

ChatStore::~ChatStore()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

bool ChatStore::open(const QString &path, QString *error)
{
    std::lock_guard lock(m_mutex);
    const QByteArray native = QFile::encodeName(path);
    // Running the schema on every open does no harm because each CREATE says IF NOT EXISTS.
    if (sqlite3_open_v2(native.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK ||
        sqlite3_exec(m_db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(m_db));
        // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed
        // either way and m_db reset, which keeps the store not open.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return false;
    }
    // While another connection holds the file's lock, calls wait up to 2000 ms before failing with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 2000);
    return true;
}

std::optional<ChatStore::Message> ChatStore::post(Message message, const QStringList &recipients)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return std::nullopt;
    if (message.time == 0)
        message.time = QDateTime::currentMSecsSinceEpoch();
    // IMMEDIATE takes the write lock at once, so the message insert and all the inbox inserts
    // commit together or not at all.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::nullopt;
    bool ok = false;
    {
        Statement insert(m_db, "INSERT INTO message (time, sender, conv_type, target, kind, text, duration, media) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        insert.integer(message.time)
            .text(message.sender)
            .integer(message.conversationType)
            .text(message.target)
            .text(message.kind)
            .text(message.text)
            .integer(message.duration)
            .blob(message.media);
        ok = insert.step() == SQLITE_DONE;
        // The rowid is the AUTOINCREMENT seq, which becomes the message's service id and the value
        // the inbox rows point to.
        message.seq = sqlite3_last_insert_rowid(m_db);
        for (const QString &user : recipients) {
            if (!ok)
                break;
            // OR IGNORE means a recipient listed twice adds no second (user, seq) row.
            Statement inbox(m_db, "INSERT OR IGNORE INTO inbox (user, seq) VALUES (?, ?)");
            ok = inbox.text(user).integer(message.seq).step() == SQLITE_DONE;
        }
    }
    // Any failed insert, or a failed COMMIT, rolls everything back, so a message is never left
    // without its inbox rows. On success the caller gets the message with its seq, and with its
    // time filled in if that was zero.
    if (!ok || sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return std::nullopt;
    }
    return message;
}

QList<ChatStore::Message> ChatStore::pending(const QString &user, qint64 afterSeq, int limit) const
{
    std::lock_guard lock(m_mutex);
    QList<Message> list;
    if (!m_db)
        return list;
    // Example: if user u has inbox seqs 3, 5 and 9, then afterSeq 3 with limit 1 returns only
    // message 5, and a next call with afterSeq 5 returns 9.
    Statement st(m_db, "SELECT m.seq, m.time, m.sender, m.conv_type, m.target, m.kind, m.text, m.duration, m.media "
                       "FROM inbox i JOIN message m ON m.seq = i.seq WHERE i.user = ? AND i.seq > ? "
                       "ORDER BY i.seq LIMIT ?");
    st.text(user).integer(afterSeq).integer(limit);
    while (st.step() == SQLITE_ROW) {
        Message m;
        m.seq = st.columnInt(0);
        m.time = st.columnInt(1);
        m.sender = st.columnText(2);
        m.conversationType = int(st.columnInt(3));
        m.target = st.columnText(4);
        m.kind = st.columnText(5);
        m.text = st.columnText(6);
        m.duration = int(st.columnInt(7));
        m.media = st.columnBlob(8);
        list.append(m);
    }
    return list;
}

int ChatStore::pendingCount(const QString &user, qint64 afterSeq) const
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return 0;
    Statement st(m_db, "SELECT COUNT(*) FROM inbox WHERE user = ? AND seq > ?");
    st.text(user).integer(afterSeq);
    return st.step() == SQLITE_ROW ? int(st.columnInt(0)) : 0;
}

void ChatStore::acknowledge(const QString &user, qint64 seq)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return;
    // Deletes every row up to and including seq, so confirming 9 also clears 3 and 5 if they are
    // still waiting.
    Statement st(m_db, "DELETE FROM inbox WHERE user = ? AND seq <= ?");
    st.text(user).integer(seq).step();
}

bool ChatStore::flag(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return false;
    Statement st(m_db, "SELECT 1 FROM flag WHERE name = ?");
    st.text(name);
    return st.step() == SQLITE_ROW;
}

void ChatStore::setFlag(const QString &name)
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return;
    // OR IGNORE means setting a flag twice leaves its single row as it is.
    Statement st(m_db, "INSERT OR IGNORE INTO flag (name) VALUES (?)");
    st.text(name).step();
}
