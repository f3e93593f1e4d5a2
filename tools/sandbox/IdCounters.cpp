/*
 * Keeps one row per kind in id_counter and gives out ids by raising that row. install creates the
 * table. Each kind that has no row yet starts at the highest id its data still shows: the floor,
 * the id columns of its related tables, and the numbers in file names under the data folder. next
 * runs the kind's one UPDATE … RETURNING statement, which sets last to one above the larger of
 * last and the table's current maximum. Ids therefore keep climbing after deletions and also stay
 * above rows added some other way.
 */
#include "IdCounters.h"

#include "SandboxStore.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace IdCounters {

namespace {

// Ties one Kind to its id_counter row, its starting floor, its two queries and the file names that
// can still hold its ids.
struct Counter
{
    Kind kind;
    // The id_counter key. It must match the kind literal written into nextSql.
    const char *name;
    // The id below the first one given: ids of a kind keep to their own range.
    qint64 floor;
    // The counter counted one up, or to above the table's highest id.
    const char *nextSql;
    // The highest ids the rows still show, one per column.
    const char *rowsSql;
    // Files that carry an id of the kind in their name, by folder.
    QList<QPair<QString, QString>> traces;
};

const QList<Counter> &counters()
{
    // Assignment ids are compared through CAST(… AS INTEGER). As text, "999" would rank above
    // "6000".
    static const QList<Counter> list{
        {Kind::Assignment,
         "assignment",
         5999,
         "UPDATE id_counter SET last = MAX(last, (SELECT COALESCE(MAX(CAST(id AS INTEGER)), 0) FROM assignment)) + 1 "
         "WHERE kind = 'assignment' RETURNING last",
         "SELECT (SELECT MAX(CAST(id AS INTEGER)) FROM assignment) AS a, "
         "(SELECT MAX(CAST(assignment_id AS INTEGER)) FROM hand_in) AS b, "
         "(SELECT MAX(CAST(assignment_id AS INTEGER)) FROM new_assignment_form) AS c",
         {{QStringLiteral("packages"), QStringLiteral("^(\\d+)\\.zip$")},
          {QStringLiteral("answers"), QStringLiteral("^(\\d+)_")},
          {QStringLiteral("marked"), QStringLiteral("^(\\d+)_")}}},
        {Kind::Post,
         "post",
         5000,
         "UPDATE id_counter SET last = MAX(last, (SELECT COALESCE(MAX(id), 0) FROM cc_post)) + 1 "
         "WHERE kind = 'post' RETURNING last",
         "SELECT (SELECT MAX(id) FROM cc_post) AS a, (SELECT MAX(post_id) FROM cc_image) AS b, "
         "(SELECT MAX(post_id) FROM cc_favour) AS c, (SELECT MAX(post_id) FROM cc_comment) AS d",
         {{QStringLiteral("classcircle"), QStringLiteral("^post(\\d+)_")}}},
        {Kind::Comment,
         "comment",
         9000,
         "UPDATE id_counter SET last = MAX(last, (SELECT COALESCE(MAX(id), 0) FROM cc_comment)) + 1 "
         "WHERE kind = 'comment' RETURNING last",
         "SELECT MAX(id) AS a FROM cc_comment",
         {}},
        {Kind::Notice,
         "notice",
         7000,
         "UPDATE id_counter SET last = MAX(last, (SELECT COALESCE(MAX(id), 0) FROM notice)) + 1 "
         "WHERE kind = 'notice' RETURNING last",
         "SELECT (SELECT MAX(id) FROM notice) AS a, (SELECT MAX(notice_id) FROM notice_class) AS b, "
         "(SELECT MAX(notice_id) FROM notice_image) AS c, (SELECT MAX(notice_id) FROM notice_read) AS d",
         {{QStringLiteral("notice"), QStringLiteral("^notice(\\d+)_")}}},
    };
    return list;
}

// The highest id an older data folder shows for the kind: the floor, the
// rows, and the names of the files its items left.
qint64 highestShown(SandboxStore &store, const QString &dataDir, const Counter &counter)
{
    // Starting at the floor means an empty store's first post id is 5001 and its first assignment
    // id is 6000.
    qint64 highest = counter.floor;
    if (const auto row = store.one(counter.rowsSql)) {
        // Each column is the MAX of one table. An empty table gives NULL, which reads as 0, below
        // any floor, so it changes nothing.
        for (const QVariant &value : *row)
            highest = std::max(highest, value.toLongLong());
    }
    for (const auto &[folder, pattern] : counter.traces) {
        const QRegularExpression name(pattern);
        const QDir dir(QDir(dataDir).filePath(folder));
        // Both files and folders are matched. packages/6003.zip gives 6003 and answers/6010_…
        // gives 6010, and a folder that is missing lists nothing.
        for (const QString &entry : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            const auto match = name.match(entry);
            if (match.hasMatch())
                highest = std::max(highest, match.captured(1).toLongLong());
        }
    }
    return highest;
}

} // namespace

bool install(SandboxStore &store, const QString &dataDir)
{
    // A negative result from exec is taken as failure.
    if (store.exec("CREATE TABLE IF NOT EXISTS id_counter (kind TEXT PRIMARY KEY, last INTEGER NOT NULL)") < 0)
        return false;
    for (const Counter &counter : counters()) {
        const QString kind = QString::fromLatin1(counter.name);
        // An existing row is kept as it is, so the scan of rows and files runs only the first time
        // for each kind.
        if (store.one("SELECT last FROM id_counter WHERE kind = ?", {kind}))
            continue;
        if (store.exec("INSERT INTO id_counter (kind, last) VALUES (?, ?)",
                       {kind, highestShown(store, dataDir, counter)}) != 1)
            return false;
    }
    return true;
}

qint64 next(SandboxStore &store, Kind kind)
{
    for (const Counter &counter : counters()) {
        if (counter.kind != kind)
            continue;
        // If the kind has no row, the UPDATE changes nothing and returns no row, so the answer is
        // 0, the same as a store failure.
        const auto row = store.one(counter.nextSql);
        return row ? row->value(QStringLiteral("last")).toLongLong() : 0;
    }
    return 0;
}

} // namespace IdCounters
