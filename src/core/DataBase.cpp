#include "core/DataBase.h"

#include "core/StringHelper.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <sqlite3.h>

namespace {

Q_LOGGING_CATEGORY(lcDb, "tc.db")

// A name as a quoted SQL identifier: in double quotes, inner quotes doubled.
// A name holding NUL cannot be expressed and gives nothing.
std::optional<QString> quoted(const QString &name)
{
    if (name.contains(QChar(0)))
        return std::nullopt;
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

std::optional<QStringList> quotedAll(const QStringList &names)
{
    QStringList out;
    for (const QString &name : names) {
        auto q = quoted(name);
        if (!q)
            return std::nullopt;
        out << *q;
    }
    return out;
}

sqlite3 *openFile(const QString &path)
{
    sqlite3 *db = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        qCWarning(lcDb) << "cannot open database file:" << (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return nullptr;
    }
    // A double-quoted name that matches no column must be an error, not a
    // text literal: otherwise "WHERE \"missing\" = ?" compares the bound
    // value with the column's name and may touch every row.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    return db;
}

} // namespace

DataBase &DataBase::sharedDataBase()
{
    static DataBase gateway;
    return gateway;
}

std::optional<QString> DataBase::databasePath() const
{
    std::lock_guard guard(m_lock);
    return m_path;
}

void DataBase::createDataBaseWithUserName(const QString &name)
{
    std::lock_guard guard(m_lock);
    m_path = StringHelper::getSqlitePath(name);
    // The caches folder belongs to the platform; make sure it is there.
    QDir().mkpath(QFileInfo(*m_path).path());
    sqlite3 *db = openFile(*m_path);
    if (!db) {
        qCWarning(lcDb).noquote() << QStringLiteral("数据库创建失败！！");
        return;
    }
    sqlite3_close(db);
}

bool DataBase::run(const Statement &statement, const QStringList *columns, QList<Row> *rows)
{
    std::lock_guard guard(m_lock);
    if (!m_path)
        return false;
    sqlite3 *db = openFile(*m_path);
    if (!db)
        return false;

    bool ok = false;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray sql = statement.sql.toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK || !stmt) {
        qCWarning(lcDb) << "statement not prepared:" << sqlite3_errmsg(db);
    } else {
        ok = true;
        for (int i = 0; i < statement.values.size() && ok; ++i) {
            const QByteArray value = statement.values[i].toUtf8();
            ok = sqlite3_bind_text(stmt, i + 1, value.constData(), static_cast<int>(value.size()), SQLITE_TRANSIENT) ==
                 SQLITE_OK;
        }
        int rc = SQLITE_DONE;
        while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!columns || !rows)
                continue;
            Row row;
            const int count = sqlite3_column_count(stmt);
            for (int c = 0; c < count; ++c) {
                const QString column = QString::fromUtf8(sqlite3_column_name(stmt, c));
                if (!columns->contains(column) || sqlite3_column_type(stmt, c) == SQLITE_NULL)
                    continue;
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
                row.insert(column, QString::fromUtf8(text, sqlite3_column_bytes(stmt, c)));
            }
            rows->append(row);
        }
        if (ok && rc != SQLITE_DONE) {
            qCWarning(lcDb) << "statement failed:" << sqlite3_errmsg(db);
            ok = false;
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ok;
}

bool DataBase::createTableWithObject(const Record &record, const QString &table)
{
    const auto name = quoted(table);
    const auto columns = quotedAll(record.fieldNames());
    if (!name || !columns)
        return false;
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (").arg(*name);
    for (const QString &column : *columns)
        sql += column + QStringLiteral(" text,");
    sql.chop(1);
    sql += QLatin1Char(')');
    return run({sql, {}});
}

void DataBase::insertWithObject(const Record &record, const QString &table)
{
    QStringList names, values;
    for (const QString &field : record.fieldNames()) {
        if (const auto v = record.value(field)) {
            names << field;
            values << *v;
        }
    }
    const auto name = quoted(table);
    const auto columns = quotedAll(names);
    if (!name || !columns)
        return;
    const QStringList marks(values.size(), QStringLiteral("?"));
    run({QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
             .arg(*name, columns->join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
         values});
}

void DataBase::updateWithObject(const Record &record, const QString &table, const QString &keyColumn,
                                const QString &keyValue)
{
    if (keyColumn.isEmpty()) {
        qCWarning(lcDb) << "update without a key column ignored";
        return;
    }
    QStringList pieces, values;
    for (const QString &field : record.fieldNames()) {
        if (field == keyColumn)
            continue;
        if (const auto v = record.value(field)) {
            const auto column = quoted(field);
            if (!column)
                return;
            pieces << *column + QStringLiteral(" = ?");
            values << *v;
        }
    }
    const auto name = quoted(table);
    const auto key = quoted(keyColumn);
    if (!name || !key)
        return;
    values << keyValue;
    run({QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(*name, pieces.join(QLatin1Char(',')), *key), values});
}

void DataBase::deleteTable(const QString &table, const QString &column, const QString &value)
{
    if (column.isEmpty()) {
        qCWarning(lcDb) << "delete without a key column ignored";
        return;
    }
    const auto name = quoted(table);
    const auto key = quoted(column);
    if (!name || !key)
        return;
    run({QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(*name, *key), {value}});
}

void DataBase::deleteTable(const QString &table)
{
    if (const auto name = quoted(table))
        run({QStringLiteral("DROP TABLE %1").arg(*name), {}});
}

QList<DataBase::Row> DataBase::selectAllItemInTable(const QString &table, const Record &prototype)
{
    return selectAllItemInTable(table, prototype.fieldNames());
}

QList<DataBase::Row> DataBase::selectAllItemInTable(const QString &table, const QStringList &fieldNames)
{
    QList<Row> rows;
    const auto name = quoted(table);
    if (!name)
        return rows;
    if (!run({QStringLiteral("SELECT * FROM %1").arg(*name), {}}, &fieldNames, &rows))
        rows.clear();
    return rows;
}
