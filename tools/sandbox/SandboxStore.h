#pragma once
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <mutex>
#include <optional>

struct sqlite3;

// The sandbox's state: one SQLite file, used from the server's worker
// threads. Every call takes one lock; transaction() holds it across several
// statements. Values are always bound parameters.
class SandboxStore
{
public:
    using Row = QVariantMap;

    SandboxStore() = default;
    ~SandboxStore();
    SandboxStore(const SandboxStore &) = delete;
    SandboxStore &operator=(const SandboxStore &) = delete;

    // Opens (creating when missing) the file and creates missing tables.
    bool open(const QString &path, QString *error);

    // Rows as column name -> value (text, integer, real, blob as QByteArray).
    QList<Row> query(const char *sql, const QVariantList &args = {});
    std::optional<Row> one(const char *sql, const QVariantList &args = {});
    // Runs one statement; the number of changed rows, or -1 on failure.
    int exec(const char *sql, const QVariantList &args = {});
    // Runs fn inside BEGIN/COMMIT; a false return or a failed statement rolls back.
    bool transaction(const std::function<bool()> &fn);

    QString lastError() const;

private:
    bool execScript(const char *sql);

    sqlite3 *m_db = nullptr;
    mutable std::recursive_mutex m_mutex;
    QString m_lastError;
    bool m_failed = false; // a statement failed inside the running transaction
};
