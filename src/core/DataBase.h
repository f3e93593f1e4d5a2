#pragma once
#include "core/Record.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>

class QObject;
struct sqlite3;
struct sqlite3_stmt;

// The one gateway to the per-user SQLite database. A record type is kept in
// a table whose text columns are the type's own field names. Every call takes
// the one lock and runs exactly one statement, which stands alone (its own
// transaction); a Batch runs many statements in one transaction.
//
// The connection to the chosen file stays open between calls; when the file
// has been deleted or replaced meanwhile, the next call opens it anew (and
// SQLite creates an empty file).
//
// Table and column names go into statements as quoted identifiers; values are
// always bound. Before the first createDataBaseWithUserName() there is no
// file: writes do nothing, createTableWithObject() reports failure and selects
// return no rows. Failed statements change nothing and are only logged.
class DataBase
{
public:
    using Row = QMap<QString, QString>;

    // Statements prepared for one transaction. A batch takes copies of the
    // records' values when a statement is added, so it can be built on the
    // main thread and run on a worker.
    class Batch
    {
    public:
        Batch &createTable(const Record &record, const QString &table);
        Batch &insert(const Record &record, const QString &table);
        // The same, only while the table has no row at all.
        Batch &insertIfEmpty(const Record &record, const QString &table);
        Batch &update(const Record &record, const QString &table, const QString &keyColumn, const QString &keyValue);
        Batch &deleteRows(const QString &table, const QString &column, const QString &value);
        Batch &dropTable(const QString &table);
        // A select whose rows come back in BatchResult::selections, one list
        // per select in the order they were added.
        Batch &select(const QString &table, const QStringList &fieldNames);
        Batch &select(const QString &table, const Record &prototype);

        qsizetype size() const { return m_items.size(); }
        bool isEmpty() const { return m_items.isEmpty(); }

    private:
        friend class DataBase;
        struct Item
        {
            QString sql; // empty: the statement cannot be built (a name holding NUL)
            QStringList values;
            QStringList columns; // a select's field names
            bool isSelect = false;
        };
        void add(std::optional<Item> item);
        // The INSERT text once per table and column set, shared by every row
        // that has them.
        struct InsertText
        {
            QString table;
            QStringList columns;
            QString sql;
        };
        QList<InsertText> m_insertTexts;
        QList<Item> m_items;
    };

    enum class BatchMode {
        AllOrNothing, // the first failing statement rolls the whole batch back
        EachOnItsOwn, // a failing statement changes nothing; the others are kept
    };

    struct BatchResult
    {
        bool ok = false;        // committed, and every statement succeeded
        bool committed = false; // the transaction was committed
        QList<bool> succeeded;  // per statement, in order (statements after an AllOrNothing failure: false)
        QList<QList<Row>> selections;
    };

    // The gateway, created on first use exactly once (also from two threads).
    static DataBase &sharedDataBase();

    // Points every later call at <caches>/<bundle name>_<name>.db (the name
    // passes through StringHelper::safeComponent) and opens it, creating the
    // file. A failed open is logged; the file stays chosen and later calls
    // try again.
    void createDataBaseWithUserName(const QString &name);

    // CREATE TABLE IF NOT EXISTS with one text column per field of the
    // record's type; an existing table is left exactly as it is.
    bool createTableWithObject(const Record &record, const QString &table);
    // Inserts the record's present fields (absent ones are left out; flags
    // are always present, as "0" or "1").
    void insertWithObject(const Record &record, const QString &table);
    // Sets the record's present text fields other than `keyColumn` (flags
    // are left alone) in the rows whose `keyColumn` equals `keyValue`.
    // Without a key column nothing is changed.
    void updateWithObject(const Record &record, const QString &table, const QString &keyColumn,
                          const QString &keyValue);
    // Deletes the rows whose `column` equals `value`.
    void deleteTable(const QString &table, const QString &column, const QString &value);
    // Drops the table.
    void deleteTable(const QString &table);
    // All rows in the table's own order, each as field name → text over the
    // given field names; NULL columns and fields the table lacks are left out.
    // A missing table or an unusable file gives an empty list.
    QList<Row> selectAllItemInTable(const QString &table, const Record &prototype);
    QList<Row> selectAllItemInTable(const QString &table, const QStringList &fieldNames);

    // Runs the batch in one transaction under the one lock. Selects see the
    // batch's earlier statements. A select that fails gives an empty list and
    // counts as failed like any other statement. Before sign-in nothing runs.
    BatchResult runBatch(const Batch &batch, BatchMode mode = BatchMode::AllOrNothing);
    // The same on the gateway's background worker (batches run one after the
    // other, in the order given); `done` runs on the main thread afterwards,
    // unless `receiver` was given and is gone by then.
    void runBatchAsync(Batch batch, const QObject *receiver, std::function<void(const BatchResult &)> done,
                       BatchMode mode = BatchMode::AllOrNothing);
    // Blocks until every batch handed to runBatchAsync() so far has run
    // (shutdown and tests).
    void waitForBatches();

    // The file chosen by the last createDataBaseWithUserName(), if any.
    std::optional<QString> databasePath() const;

    DataBase(const DataBase &) = delete;
    DataBase &operator=(const DataBase &) = delete;

private:
    DataBase() = default;
    ~DataBase();

    // The open connection to the chosen file, reopened when the file is gone
    // or another file took its place. Call with the lock held.
    sqlite3 *connection();
    void closeConnection();
    // Runs one statement on `db` (lock held): binds, steps, and with `rows`
    // reads every row over `columns`.
    bool execute(sqlite3 *db, const Batch::Item &item, QList<Row> *rows, sqlite3_stmt **reuse = nullptr,
                 QString *reuseSql = nullptr);
    // One statement on its own, under the lock.
    bool run(const Batch::Item &item, QList<Row> *rows = nullptr);

    mutable std::mutex m_lock;
    std::optional<QString> m_path;
    sqlite3 *m_db = nullptr;
    quint64 m_device = 0, m_inode = 0; // identity of the file m_db has open
};
