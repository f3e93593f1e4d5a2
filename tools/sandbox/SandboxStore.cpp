/*
 * Wraps one SQLite connection for the sandbox's handlers: open creates the schema, query and exec
 * run one statement with positional '?' arguments, and transaction runs a callback between BEGIN
 * IMMEDIATE and COMMIT or ROLLBACK. Each public entry point holds m_mutex, so calls from the
 * server's worker threads reach the shared connection one at a time. A failed statement records
 * SQLite's message in m_lastError and sets m_failed; transaction clears that flag before the
 * callback and checks it after, so a failed statement inside the callback rolls everything back
 * even when the callback returns true.
 */
#include "SandboxStore.h"

#include <sqlite3.h>

namespace {

// Tables of the sign-in, teacher information, account and camera actions.
// Later actions add their own tables with CREATE TABLE IF NOT EXISTS.
const char *const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS school (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS teacher (
    id TEXT PRIMARY KEY,
    account TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    school_id TEXT NOT NULL,
    pwd_salt BLOB NOT NULL,
    pwd_hash BLOB NOT NULL,
    phone TEXT NOT NULL DEFAULT '',
    portrait_file TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS class (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    school_id TEXT NOT NULL,
    teacher_id TEXT NOT NULL,
    position INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS child (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    gender TEXT NOT NULL,
    class_id TEXT NOT NULL,
    portrait_file TEXT NOT NULL DEFAULT '',
    position INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS session (
    token_hash BLOB PRIMARY KEY,
    teacher_id TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS check_code (
    teacher_id TEXT NOT NULL,
    purpose TEXT NOT NULL,
    phone TEXT NOT NULL,
    code TEXT NOT NULL,
    PRIMARY KEY (teacher_id, purpose));
CREATE TABLE IF NOT EXISTS camera (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    class_id TEXT NOT NULL,
    school_id TEXT NOT NULL,
    position INTEGER NOT NULL);
)sql";

// Binds args to ?1..?n in order: integer types and bools become INTEGER, QByteArray a BLOB, null
// or invalid variants NULL, and anything else its string form as TEXT.
bool bindAll(sqlite3_stmt *stmt, const QVariantList &args)
{
    for (int i = 0; i < args.size(); ++i) {
        const QVariant &v = args.at(i);
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            rc = sqlite3_bind_null(stmt, i + 1);
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(stmt, i + 1, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b is destroyed
            // at the end of this case.
            rc = sqlite3_bind_blob(stmt, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            rc = sqlite3_bind_text(stmt, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
        // The first failed bind stops binding and fails the whole call.
        if (rc != SQLITE_OK)
            return false;
    }
    return true;
}

QVariant columnValue(sqlite3_stmt *stmt, int i)
{
    // Maps the stored type back: INTEGER to qint64, REAL to double, BLOB to QByteArray, NULL to an
    // invalid QVariant, and TEXT, the default, to a QString decoded from its UTF-8 bytes.
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_BLOB:
        return QVariant(
            QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)), sqlite3_column_bytes(stmt, i)));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                          sqlite3_column_bytes(stmt, i)));
    }
}

} // namespace

SandboxStore::~SandboxStore()
{
    // A failed open leaves m_db null, so only a working connection is closed here.
    if (m_db)
        sqlite3_close(m_db);
}

bool SandboxStore::open(const QString &path, QString *error)
{
    std::lock_guard lock(m_mutex);
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so its message is read from
        // it and it is closed before m_db is reset.
        if (error)
            *error = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("cannot open");
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
        return false;
    }
    // Waits up to 5000 ms for a lock held by another connection instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 5000);
    // Every table uses IF NOT EXISTS, so reopening an existing database keeps its data;
    // foreign_keys applies to this connection only.
    if (!execScript("PRAGMA foreign_keys = ON;") || !execScript(kSchema)) {
        if (error)
            *error = m_lastError;
        return false;
    }
    return true;
}

bool SandboxStore::execScript(const char *sql)
{
    char *msg = nullptr;
    // sqlite3_exec runs every statement in the text, so the whole schema goes in one call; this
    // does not take m_mutex, so its callers hold it.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        m_lastError = QString::fromUtf8(msg ? msg : "error");
        sqlite3_free(msg);
        return false;
    }
    return true;
}

QList<SandboxStore::Row> SandboxStore::query(const char *sql, const QVariantList &args)
{
    std::lock_guard lock(m_mutex);
    QList<Row> rows;
    sqlite3_stmt *stmt = nullptr;
    // A failed prepare or bind returns no rows and marks the store failed; finalizing a null
    // statement does nothing.
    if (!m_db || sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK || !bindAll(stmt, args)) {
        m_lastError = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("not open");
        m_failed = true;
        sqlite3_finalize(stmt);
        return rows;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        Row row;
        // Each row maps the statement's column names, aliases included, to their values.
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            row.insert(QString::fromUtf8(sqlite3_column_name(stmt, i)), columnValue(stmt, i));
        rows.append(row);
    }
    // An error while stepping keeps the rows already read but still marks the store failed, so an
    // enclosing transaction rolls back.
    if (rc != SQLITE_DONE) {
        m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
        m_failed = true;
    }
    sqlite3_finalize(stmt);
    return rows;
}

std::optional<SandboxStore::Row> SandboxStore::one(const char *sql, const QVariantList &args)
{
    // Runs the full query and keeps the first row; an error and an empty result both give nullopt.
    const QList<Row> rows = query(sql, args);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

int SandboxStore::exec(const char *sql, const QVariantList &args)
{
    std::lock_guard lock(m_mutex);
    sqlite3_stmt *stmt = nullptr;
    if (!m_db || sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK || !bindAll(stmt, args) ||
        sqlite3_step(stmt) != SQLITE_DONE) {
        m_lastError = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("not open");
        m_failed = true;
        sqlite3_finalize(stmt);
        return -1;
    }
    sqlite3_finalize(stmt);
    // For INSERT, UPDATE and DELETE this is the number of rows the statement changed, so 0 means
    // it ran but matched nothing, unlike -1 for failure.
    return sqlite3_changes(m_db);
}

bool SandboxStore::transaction(const std::function<bool()> &fn)
{
    std::lock_guard lock(m_mutex);
    // IMMEDIATE takes the write lock up front, so a busy database fails here after the busy
    // timeout rather than partway through fn.
    if (!execScript("BEGIN IMMEDIATE;"))
        return false;
    m_failed = false;
    const bool ok = fn() && !m_failed;
    // fn returning false rolls back as well as a failed statement inside it; the result reports
    // only fn and its statements.
    execScript(ok ? "COMMIT;" : "ROLLBACK;");
    return ok;
}

QString SandboxStore::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}
