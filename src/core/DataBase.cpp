/*
 * Runs SQL against one per-user SQLite file through a process-wide gateway whose single connection
 * is guarded by m_lock. The connection is reopened when the file on disk is replaced. Batch builds
 * statements with quoted identifiers and "?" marks bound as text, and every column is created as
 * text. A single call runs one statement through run, and a batch runs in one transaction through
 * runBatch. runBatchAsync queues batches on a one-worker queue and reports on the main thread.
 * Until createDataBaseWithUserName sets the path, connection returns null and every statement
 * fails.
 */
#include "core/DataBase.h"

#include "core/StringHelper.h"

#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Receives the open, prepare, step, transaction and key-column warnings.
Q_LOGGING_CATEGORY(lcDb, "tc.db")

// A name as a quoted SQL identifier: in double quotes, inner quotes doubled.
// A name holding NUL cannot be expressed and gives nothing.
std::optional<QString> quoted(const QString &name)
{
    if (name.contains(QChar(0)))
        return std::nullopt;
    QString q = name;
    // my"t becomes "my""t", which SQLite reads back as the name my"t.
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

std::optional<QStringList> quotedAll(const QStringList &names)
{
    QStringList out;
    for (const QString &name : names) {
        auto q = quoted(name);
        // One name that cannot be quoted fails the whole list.
        if (!q)
            return std::nullopt;
        out << *q;
    }
    return out;
}

sqlite3 *openFile(const QString &path)
{
    sqlite3 *db = nullptr;
    // The create flag makes a missing file, but not its folder. The path is encoded for the file
    // system.
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        qCWarning(lcDb) << "cannot open database file:" << (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        // SQLite may hand back a handle even when opening fails; closing it frees that handle, and
        // closing null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    // A double-quoted name that matches no column must be an error, not a
    // text literal: otherwise "WHERE \"missing\" = ?" compares the bound
    // value with the column's name and may touch every row.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    // DDL is covered too, so the same rule holds for names in the table definitions this code
    // creates.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    return db;
}

// The file's identity, or nothing when it does not exist.
std::optional<std::pair<quint64, quint64>> fileIdentity(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // The device and inode pair changes when the file is deleted and recreated or renamed over,
    // even though the path stays the same.
    return std::pair<quint64, quint64>(quint64(st.st_dev), quint64(st.st_ino));
}

// The record's present fields: their names and texts, in order.
std::pair<QStringList, QStringList> presentFields(const Record &record)
{
    // Fields without a value are left out entirely, so their columns stay NULL on insert and
    // untouched on update.
    QStringList names, values;
    for (const QString &field : record.fieldNames()) {
        if (const auto v = record.value(field)) {
            names << field;
            values << *v;
        }
    }
    return {names, values};
}

// The INSERT of the named columns into the table, with one value mark per
// column; with `onlyIfEmpty`, an insert that adds nothing once the table
// holds a row. Nothing when a name cannot be expressed.
std::optional<QString> insertText(const QString &table, const QStringList &names, bool onlyIfEmpty)
{
    const auto name = quoted(table);
    const auto columns = quotedAll(names);
    if (!name || !columns)
        return std::nullopt;
    // Two names give "?,?", one mark per bound value.
    const QString marks = QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(','));
    const QString head = QStringLiteral("INSERT INTO ") + *name + QStringLiteral(" (") +
                         columns->join(QLatin1Char(',')) + QStringLiteral(") ");
    if (onlyIfEmpty)
        return head + QStringLiteral("SELECT ") + marks + QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM ") + *name +
               QLatin1Char(')');
    return head + QStringLiteral("VALUES (") + marks + QLatin1Char(')');
}

// Batches handed to the background run here, one after the other.
WorkQueue &batchQueue()
{
    // A single worker runs queued batches in the order they were queued.
    static WorkQueue queue(1);
    return queue;
}

} // namespace

DataBase &DataBase::sharedDataBase()
{
    // Built on first use.
    static DataBase gateway;
    return gateway;
}

DataBase::~DataBase()
{
    closeConnection();
}

std::optional<QString> DataBase::databasePath() const
{
    // Locked because m_path is replaced by createDataBaseWithUserName, possibly on another thread.
    std::lock_guard guard(m_lock);
    return m_path;
}

void DataBase::closeConnection()
{
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
}

// Callers must hold m_lock. The file is checked on every statement, and a deleted file is reopened
// and created again, empty.
sqlite3 *DataBase::connection()
{
    if (!m_path)
        return nullptr;
    if (m_db) {
        const auto identity = fileIdentity(*m_path);
        if (identity && identity->first == m_device && identity->second == m_inode)
            return m_db;
        closeConnection(); // deleted or replaced since: start on the file that is there now
    }
    m_db = openFile(*m_path);
    if (m_db) {
        const auto identity = fileIdentity(*m_path);
        m_device = identity ? identity->first : 0;
        // When the file cannot be checked right after opening, the identity is stored as 0, 0 and
        // later calls compare against that.
        m_inode = identity ? identity->second : 0;
    }
    return m_db;
}

void DataBase::createDataBaseWithUserName(const QString &name)
{
    std::lock_guard guard(m_lock);
    // The previous user's connection is closed first, so nothing keeps writing to the old file.
    closeConnection();
    m_path = StringHelper::getSqlitePath(name);
    // The caches folder belongs to the platform; make sure it is there.
    QDir().mkpath(QFileInfo(*m_path).path());
    // A failure is only logged; later statements try to open the file again through connection.
    if (!connection())
        qCWarning(lcDb).noquote() << QStringLiteral("数据库创建失败！！");
}

bool DataBase::execute(sqlite3 *db, const Batch::Item &item, QList<Row> *rows, sqlite3_stmt **reuse, QString *reuseSql)
{
    // An empty text is the placeholder that Batch::add puts in for a statement it could not build,
    // so that item fails in its own position.
    if (item.sql.isEmpty())
        return false;
    sqlite3_stmt *stmt = nullptr;
    // A batch that repeats the same text, such as inserts of the same shape, reuses the prepared
    // statement: reset and cleared, then bound again.
    if (reuse && *reuse && *reuseSql == item.sql) {
        stmt = *reuse;
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    } else {
        if (reuse && *reuse) {
            sqlite3_finalize(*reuse);
            *reuse = nullptr;
        }
        const QByteArray sql = item.sql.toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK ||
            !stmt) {
            qCWarning(lcDb) << "statement not prepared:" << sqlite3_errmsg(db);
            sqlite3_finalize(stmt);
            return false;
        }
    }
    bool ok = true;
    // Values bind to parameters 1, 2 and so on. SQLITE_TRANSIENT makes SQLite copy each one,
    // because the QByteArray dies with the iteration. Binding stops at the first failure, for
    // example more values than marks.
    for (int i = 0; i < item.values.size() && ok; ++i) {
        const QByteArray value = item.values[i].toUtf8();
        ok = sqlite3_bind_text(stmt, i + 1, value.constData(), static_cast<int>(value.size()), SQLITE_TRANSIENT) ==
             SQLITE_OK;
    }
    int rc = SQLITE_DONE;
    while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!rows)
            continue;
        Row row;
        const int count = sqlite3_column_count(stmt);
        for (int c = 0; c < count; ++c) {
            const QString column = QString::fromUtf8(sqlite3_column_name(stmt, c));
            // Only the requested columns with non-NULL values enter the row, so a missing key
            // means NULL or a column that was not requested.
            if (!item.columns.contains(column) || sqlite3_column_type(stmt, c) == SQLITE_NULL)
                continue;
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            row.insert(column, QString::fromUtf8(text, sqlite3_column_bytes(stmt, c)));
        }
        rows->append(row);
    }
    // Any end other than SQLITE_DONE, such as SQLITE_CONSTRAINT, is a failure.
    if (ok && rc != SQLITE_DONE) {
        qCWarning(lcDb) << "statement failed:" << sqlite3_errmsg(db);
        ok = false;
    }
    if (reuse) {
        // The statement is kept even after a failure; the next item reuses or finalizes it.
        sqlite3_reset(stmt); // ends the statement; it stays prepared for the next one alike
        *reuse = stmt;
        *reuseSql = item.sql;
    } else {
        sqlite3_finalize(stmt);
    }
    return ok;
}

bool DataBase::run(const Batch::Item &item, QList<Row> *rows)
{
    if (item.sql.isEmpty())
        return false;
    std::lock_guard guard(m_lock);
    sqlite3 *db = connection();
    if (!db)
        return false;
    // Without a reuse slot the statement is finalized. There is no BEGIN, so the statement commits
    // on its own.
    const bool ok = execute(db, item, rows);
    if (!ok && rows)
        rows->clear();
    return ok;
}

DataBase::BatchResult DataBase::runBatch(const Batch &batch, BatchMode mode)
{
    BatchResult result;
    std::lock_guard guard(m_lock);
    sqlite3 *db = connection();
    const auto fillFailed = [&] {
        // Pads the result to one flag per item and one empty list per select not yet reached. With
        // items insert, select, insert and a failure on the first, you get flags false, false,
        // false and one empty selection.
        while (result.succeeded.size() < batch.m_items.size()) {
            if (batch.m_items[result.succeeded.size()].isSelect)
                result.selections.append(QList<Row>());
            result.succeeded.append(false);
        }
    };
    // Without a connection or a transaction nothing runs, and every item is reported as failed.
    if (!db || sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (db)
            qCWarning(lcDb) << "cannot begin a transaction:" << sqlite3_errmsg(db);
        fillFailed();
        return result;
    }
    sqlite3_stmt *reuse = nullptr;
    QString reuseSql;
    bool allOk = true;
    for (const Batch::Item &item : batch.m_items) {
        QList<Row> rows;
        const bool ok = execute(db, item, item.isSelect ? &rows : nullptr, &reuse, &reuseSql);
        if (item.isSelect)
            result.selections.append(ok ? rows : QList<Row>());
        result.succeeded.append(ok);
        allOk = allOk && ok;
        if (!ok && mode == BatchMode::AllOrNothing)
            break;
    }
    // The cached statement lives only within one batch; finalizing null does nothing.
    sqlite3_finalize(reuse);
    // All or nothing: after the rollback even the items that ran are reported as failed, and their
    // rows are emptied.
    if (!allOk && mode == BatchMode::AllOrNothing) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        std::fill(result.succeeded.begin(), result.succeeded.end(), false);
        for (QList<Row> &rows : result.selections)
            rows.clear();
        fillFailed();
        return result;
    }
    // In the other mode, failed items stay false and the rest are committed together.
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        qCWarning(lcDb) << "cannot commit:" << sqlite3_errmsg(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        std::fill(result.succeeded.begin(), result.succeeded.end(), false);
        return result;
    }
    // committed can be true while ok is false, when the other mode let some items fail.
    result.committed = true;
    result.ok = allOk;
    return result;
}

void DataBase::runBatchAsync(Batch batch, const QObject *receiver, std::function<void(const BatchResult &)> done,
                             BatchMode mode)
{
    // The guard is made here, on the receiver's thread, and tested on the
    // main thread; the worker never touches the receiver.
    const bool hasReceiver = receiver != nullptr;
    // The QPointer goes null when the receiver is destroyed. hasReceiver separates "no receiver
    // was given" from "the receiver is gone".
    QPointer<const QObject> guard(receiver);
    batchQueue().async([this, batch = std::move(batch), mode, hasReceiver, guard, done = std::move(done)]() mutable {
        BatchResult result = runBatch(batch, mode);
        // Without a callback, nothing is posted to the main thread.
        if (!done)
            return;
        Dispatch::onMain([hasReceiver, guard, done = std::move(done), result = std::move(result)] {
            // The callback runs on the main thread, and only when no receiver was given or the
            // receiver still exists.
            if (!hasReceiver || guard)
                done(result);
        });
    });
}

void DataBase::waitForBatches()
{
    batchQueue().waitForDone();
}

// ------------------------------------------------------------------ Batch

void DataBase::Batch::add(std::optional<Item> item)
{
    // A statement that could not be built becomes an empty Item. Result positions then still match
    // the calls made on the batch.
    m_items.append(item ? std::move(*item) : Item{});
}

DataBase::Batch &DataBase::Batch::createTable(const Record &record, const QString &table)
{
    const auto name = quoted(table);
    const auto columns = quotedAll(record.fieldNames());
    if (!name || !columns) {
        add(std::nullopt);
        return *this;
    }
    // For fields id and name in table t this builds CREATE TABLE IF NOT EXISTS "t" ("id"
    // text,"name" text); chop removes the last comma.
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (").arg(*name);
    for (const QString &column : *columns)
        sql += column + QStringLiteral(" text,");
    sql.chop(1);
    sql += QLatin1Char(')');
    add(Item{sql, {}, {}, false});
    return *this;
}

DataBase::Batch &DataBase::Batch::insert(const Record &record, const QString &table)
{
    const auto [names, values] = presentFields(record);
    // The INSERT text is cached per table and column list within this batch. Inserts of the same
    // shape then repeat the exact text, which execute reuses as one prepared statement.
    for (const InsertText &known : std::as_const(m_insertTexts)) {
        if (known.table == table && known.columns == names) {
            add(Item{known.sql, values, {}, false});
            return *this;
        }
    }
    const auto sql = insertText(table, names, false);
    if (sql)
        m_insertTexts.append({table, names, *sql});
    add(sql ? std::optional<Item>(Item{*sql, values, {}, false}) : std::nullopt);
    return *this;
}

DataBase::Batch &DataBase::Batch::insertIfEmpty(const Record &record, const QString &table)
{
    const auto [names, values] = presentFields(record);
    const auto sql = insertText(table, names, true);
    add(sql ? std::optional<Item>(Item{*sql, values, {}, false}) : std::nullopt);
    return *this;
}

DataBase::Batch &DataBase::Batch::update(const Record &record, const QString &table, const QString &keyColumn,
                                         const QString &keyValue)
{
    if (keyColumn.isEmpty()) {
        qCWarning(lcDb) << "update without a key column ignored";
        add(std::nullopt);
        return *this;
    }
    QStringList pieces, values;
    for (const QString &field : record.fieldNames()) {
        // The key is bound only in WHERE, and flag fields are never written by an update.
        if (field == keyColumn || record.isFlag(field)) // an update sets text fields only
            continue;
        if (const auto v = record.value(field)) {
            const auto column = quoted(field);
            if (!column) {
                add(std::nullopt);
                return *this;
            }
            pieces << *column + QStringLiteral(" = ?");
            values << *v;
        }
    }
    const auto name = quoted(table);
    const auto key = quoted(keyColumn);
    if (!name || !key) {
        add(std::nullopt);
        return *this;
    }
    // The key value is bound last, to the final mark. With fields name and age and key id 7, this
    // gives UPDATE "t" SET "name" = ?,"age" = ? WHERE "id" = ? with values name, age, "7".
    values << keyValue;
    add(Item{QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(*name, pieces.join(QLatin1Char(',')), *key),
             values,
             {},
             false});
    return *this;
}

DataBase::Batch &DataBase::Batch::deleteRows(const QString &table, const QString &column, const QString &value)
{
    if (column.isEmpty()) {
        qCWarning(lcDb) << "delete without a key column ignored";
        add(std::nullopt);
        return *this;
    }
    const auto name = quoted(table);
    const auto key = quoted(column);
    if (!name || !key) {
        add(std::nullopt);
        return *this;
    }
    // Removes every row whose column equals the value, not just one.
    add(Item{QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(*name, *key), {value}, {}, false});
    return *this;
}

DataBase::Batch &DataBase::Batch::dropTable(const QString &table)
{
    const auto name = quoted(table);
    add(name ? std::optional<Item>(Item{QStringLiteral("DROP TABLE %1").arg(*name), {}, {}, false}) : std::nullopt);
    return *this;
}

DataBase::Batch &DataBase::Batch::select(const QString &table, const QStringList &fieldNames)
{
    const auto name = quoted(table);
    // A table name that cannot be quoted gives the empty placeholder text, so the select fails.
    // fieldNames only filters which columns enter each row.
    Item item{name ? QStringLiteral("SELECT * FROM %1").arg(*name) : QString(), {}, fieldNames, true};
    m_items.append(item);
    return *this;
}

DataBase::Batch &DataBase::Batch::select(const QString &table, const Record &prototype)
{
    return select(table, prototype.fieldNames());
}

// ------------------------------------------------------- single statements

bool DataBase::createTableWithObject(const Record &record, const QString &table)
{
    Batch b;
    b.createTable(record, table);
    // Runs at once on the caller's thread, outside the queue; m_lock makes it wait while a batch
    // holds the connection.
    return run(b.m_items.first());
}

void DataBase::insertWithObject(const Record &record, const QString &table)
{
    Batch b;
    b.insert(record, table);
    // The success flag is discarded.
    run(b.m_items.first());
}

void DataBase::updateWithObject(const Record &record, const QString &table, const QString &keyColumn,
                                const QString &keyValue)
{
    Batch b;
    b.update(record, table, keyColumn, keyValue);
    run(b.m_items.first());
}

void DataBase::deleteTable(const QString &table, const QString &column, const QString &value)
{
    Batch b;
    b.deleteRows(table, column, value);
    run(b.m_items.first());
}

void DataBase::deleteTable(const QString &table)
{
    Batch b;
    b.dropTable(table);
    run(b.m_items.first());
}

QList<DataBase::Row> DataBase::selectAllItemInTable(const QString &table, const Record &prototype)
{
    return selectAllItemInTable(table, prototype.fieldNames());
}

QList<DataBase::Row> DataBase::selectAllItemInTable(const QString &table, const QStringList &fieldNames)
{
    Batch b;
    b.select(table, fieldNames);
    QList<Row> rows;
    // On failure run leaves rows empty, so a failed select looks like an empty table.
    run(b.m_items.first(), &rows);
    return rows;
}
