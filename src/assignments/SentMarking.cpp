/*
 * Reduces a child's marking to a comparable Marking: the score as integer text, plus a SHA-256 hex
 * digest of the items whose isPiGai is "1". It can build this from item maps or from answer-table
 * rows. store() runs one batch that selects the old records, deletes the child's row and inserts
 * the new one, then reads the earlier value from the first selection. unsentChildren() queues one
 * select per compared child and matches each result to its child by position.
 */
#include "assignments/SentMarking.h"

#include "core/JsonValue.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcSentMarking, "tc.assignments.sent")

const QString kStuId = QStringLiteral("stuId");
const QString kIsPiGai = QStringLiteral("isPiGai");

// What tells one of her items from another, in this order.
const QStringList &itemKeys()
{
    // Each item's texts are taken in this order, so reordering the keys changes every digest and
    // no stored record would match any longer.
    static const QStringList keys{QStringLiteral("answerNum"), QStringLiteral("answerType"),
                                  QStringLiteral("createTime"), QStringLiteral("answerItem")};
    return keys;
}

QString scoreText(const QString &score)
{
    return QString::number(jsonInt(QJsonValue(score)));
}

// Her items, each as its key texts, in an order of their own (the lists and
// the table may hold them in different orders).
QString digest(QList<QStringList> items)
{
    // Sorting makes the digest independent of row order. Duplicates are kept, so two identical
    // items digest differently from one.
    std::sort(items.begin(), items.end());
    QJsonArray array;
    for (const QStringList &item : std::as_const(items))
        array.append(QJsonArray::fromStringList(item));
    return QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(array).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
            .toHex());
}

template <typename Item, typename Text>
SentMarking::Marking markingOf(const QList<Item> &items, const QString &score, Text text)
{
    QList<QStringList> teacher;
    for (const Item &item : items) {
        // Only an exact "1" counts; any other text, including an empty one, leaves the item out.
        if (text(item, kIsPiGai) != QLatin1String("1"))
            continue;
        QStringList keys;
        for (const QString &key : itemKeys())
            keys.append(text(item, key));
        teacher.append(keys);
    }
    return {scoreText(score), digest(teacher)};
}

QString itemTableOf(const QString &asmId, const DataBase::Row &row)
{
    const QString named = row.value(QStringLiteral("AnsItemTableName"));
    // When AnsItemTableName is empty or absent, the name is built from the ids, e.g.
    // "AnswerItemList_12_34".
    return named.isEmpty() ? QStringLiteral("AnswerItemList_%1_%2").arg(asmId, row.value(kStuId)) : named;
}

std::optional<SentMarking::Marking> markingOfRow(const DataBase::Row &row)
{
    // Rows lacking either column are skipped; columns that are present but empty are accepted.
    if (!row.contains(QStringLiteral("score")) || !row.contains(QStringLiteral("teacherItems")))
        return std::nullopt;
    return SentMarking::Marking{row.value(QStringLiteral("score")), row.value(QStringLiteral("teacherItems"))};
}

} // namespace

namespace SentMarking {

QString tableName(const QString &asmId)
{
    return QStringLiteral("SentMarkList_") + asmId;
}

Marking of(const QList<QVariantMap> &items, const QString &score)
{
    return markingOf(items, score, [](const QVariantMap &item, const QString &key) {
        return JsonValue::variantText(item.value(key)).value_or(QString());
    });
}

Marking of(const QList<DataBase::Row> &itemRows, const QString &score)
{
    return markingOf(itemRows, score, [](const DataBase::Row &row, const QString &key) { return row.value(key); });
}

bool store(DataBase &db, const QString &asmId, const QString &stuId, const Marking &marking,
           std::optional<Marking> *earlier)
{
    SentMarkMode row;
    row.stuId = stuId;
    row.score = marking.score;
    row.teacherItems = marking.items;
    row.sentTime = QString::number(QDateTime::currentSecsSinceEpoch());
    const QString table = tableName(asmId);
    DataBase::Batch batch;
    // The selection is queued before the delete, so it reads the record as it stood before the
    // replacement.
    selectRecords(batch, asmId);
    batch.deleteRows(table, kStuId, stuId).insert(row, table);
    const DataBase::BatchResult result = db.runBatch(batch);
    if (earlier) {
        // The first selection holds every child's record; a child missing from it gives nullopt.
        const QHash<QString, Marking> before = records(result.selections.value(0));
        *earlier = before.contains(stuId) ? std::optional<Marking>(before.value(stuId)) : std::nullopt;
    }
    if (!result.ok)
        qCWarning(lcSentMarking) << "what went out for" << stuId << "not recorded";
    return result.ok;
}

bool restore(DataBase &db, const QString &asmId, const QString &stuId, const std::optional<Marking> &earlier)
{
    // Writing `earlier` back goes through store(), so sentTime becomes the current time, not the
    // original one.
    if (earlier)
        return store(db, asmId, stuId, *earlier);
    const QString table = tableName(asmId);
    DataBase::Batch batch;
    // With nothing earlier, the table is created if missing and the child's row is deleted.
    batch.createTable(SentMarkMode(), table).deleteRows(table, kStuId, stuId);
    return db.runBatch(batch).ok;
}

void selectRecords(DataBase::Batch &batch, const QString &asmId)
{
    // The table is created ahead of the select, so a database that lacks it yields an empty
    // selection rather than a failed statement.
    batch.createTable(SentMarkMode(), tableName(asmId)).select(tableName(asmId), SentMarkMode());
}

QHash<QString, Marking> records(const QList<DataBase::Row> &selection)
{
    QHash<QString, Marking> sent;
    for (const DataBase::Row &row : selection) {
        // Rows without stuId are dropped; for a repeated stuId, the later row wins.
        if (const auto marking = markingOfRow(row); marking && row.contains(kStuId))
            sent.insert(row.value(kStuId), *marking);
    }
    return sent;
}

QSet<QString> unsentChildren(DataBase &db, const QString &asmId, const QList<DataBase::Row> &childRows,
                             const QHash<QString, Marking> &sent)
{
    QSet<QString> unsent;
    QList<const DataBase::Row *> compared;
    DataBase::Batch batch;
    const QStringList itemFields = itemKeys() + QStringList{kIsPiGai};
    for (const DataBase::Row &row : childRows) {
        // Only a statusId whose integer value is 7 is considered; rows without stuId are skipped.
        if (!row.contains(kStuId) || jsonInt(QJsonValue(row.value(QStringLiteral("statusId")))) != 7)
            continue;
        if (!sent.contains(row.value(kStuId))) {
            unsent.insert(row.value(kStuId)); // nothing went out
            continue;
        }
        // Stores a pointer into childRows, which stays alive for the whole call; its index matches
        // the select queued next.
        compared.append(&row);
        batch.select(itemTableOf(asmId, row), itemFields);
    }
    if (compared.isEmpty())
        return unsent;
    // A table that is missing reads as no rows.
    const DataBase::BatchResult result = db.runBatch(batch, DataBase::BatchMode::EachOnItsOwn);
    // Selection i belongs to compared row i. A missing selection reads as an empty list, so it
    // digests as no items.
    for (qsizetype i = 0; i < compared.size(); ++i) {
        const DataBase::Row &row = *compared.at(i);
        const QString stuId = row.value(kStuId);
        // The score comes from the child's row, while the items come from its answer table.
        if (of(result.selections.value(i), row.value(QStringLiteral("score"))) != sent.value(stuId))
            unsent.insert(stuId);
    }
    return unsent;
}

} // namespace SentMarking
