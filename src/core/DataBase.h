#pragma once
#include "core/Record.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

// The one gateway to the per-user SQLite database. A record type is kept in
// a table whose text columns are the type's own field names. Every call takes
// the one lock, opens the file, runs exactly one statement and closes the file
// again; there are no transactions.
//
// Table and column names go into statements as quoted identifiers; values are
// always bound. Before the first createDataBaseWithUserName() there is no
// file: writes do nothing, createTableWithObject() reports failure and selects
// return no rows. Failed statements change nothing and are only logged.
class DataBase
{
public:
    using Row = QMap<QString, QString>;

    // The gateway, created on first use exactly once (also from two threads).
    static DataBase &sharedDataBase();

    // Points every later call at <caches>/<bundle name>_<name>.db (the name
    // passes through StringHelper::safeComponent) and opens it once, creating
    // the file. A failed open is logged; the file stays chosen.
    void createDataBaseWithUserName(const QString &name);

    // CREATE TABLE IF NOT EXISTS with one text column per field of the
    // record's type; an existing table is left exactly as it is.
    bool createTableWithObject(const Record &record, const QString &table);
    // Inserts the record's present fields (absent ones are left out).
    void insertWithObject(const Record &record, const QString &table);
    // Sets the record's present fields other than `keyColumn` in the rows
    // whose `keyColumn` equals `keyValue`. Without a key column nothing is
    // changed.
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

    // The file chosen by the last createDataBaseWithUserName(), if any.
    std::optional<QString> databasePath() const;

    DataBase(const DataBase &) = delete;
    DataBase &operator=(const DataBase &) = delete;

private:
    DataBase() = default;

    struct Statement
    {
        QString sql;
        QStringList values;
    };
    // Runs one statement under the lock on a freshly opened file. With
    // `columns`, reads every row into `rows`. Returns whether it succeeded.
    bool run(const Statement &statement, const QStringList *columns = nullptr, QList<Row> *rows = nullptr);

    mutable std::mutex m_lock;
    std::optional<QString> m_path;
};
