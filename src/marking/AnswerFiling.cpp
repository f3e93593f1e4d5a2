/*
 * Stores one child's unpacked answer package: it reads "<asmId>.json" from the folder, builds the
 * answer set and the per-entry item lists returned in Result, and updates the shared StuAsmMode
 * record in place. The writes for the child's item table and the assignment's children table are
 * collected in one DataBase::Batch and run together at the end. The record's status, score,
 * questionId and table name change before the batch runs, and they stay changed in memory even
 * when the batch fails.
 */
#include "marking/AnswerFiling.h"

#include "core/DataBase.h"
#include "core/JsonValue.h"
#include "core/StringHelper.h"
#include "marking/AnswerItemMode.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFiling, "tc.marking.filing")

namespace {

// Adds one row per item object of every entry, each with its entry's
// question id; the record keeps the last entry's question id.
void insertItems(DataBase::Batch &batch, const QString &table, const QJsonArray &entries, StuAsmMode &stu)
{
    // questionId is reset for every entry. Entries A (questionId q1, two items) and B (no
    // questionId, one item) give the rows q1, q1 and "", and the record is left with "".
    for (const QJsonValue &entryValue : entries) {
        const QJsonObject entry = entryValue.toObject();
        const QJsonValue questionId = entry.value(QStringLiteral("questionId"));
        if (questionId.isUndefined() || questionId.isNull())
            stu.questionId.clear();
        else
            stu.questionId = jsonText(questionId);
        for (const QJsonValue &itemValue : entry.value(QStringLiteral("answerItemList")).toArray()) {
            // Items that are not objects give no row.
            if (!itemValue.isObject())
                continue;
            AnswerItemMode row = AnswerItemMode::initwithdic(itemValue.toObject());
            // The entry's questionId replaces any questionId the item carries itself.
            row.questionId = stu.questionId;
            batch.insert(row, table);
        }
    }
}

} // namespace

QString AnswerFiling::childTableName(const QString &asmId)
{
    return QStringLiteral("ExitAnsList_") + asmId;
}

// For example, asmId "7" and stuId "12" give "AnswerItemList_7_12".
QString AnswerFiling::itemTableName(const QString &asmId, const QString &stuId)
{
    return QStringLiteral("AnswerItemList_%1_%2").arg(asmId, stuId);
}

QString AnswerFiling::answerJsonPath(const QString &folder, const QString &asmId)
{
    return StringHelper::join(folder, asmId + QStringLiteral(".json"));
}

QJsonObject AnswerFiling::readAnswerJson(const QString &folder, const QString &asmId)
{
    QFile file(answerJsonPath(folder, asmId));
    // An unreadable file gives an empty object. So does content that is invalid or not a JSON
    // object, because QJsonDocument::object() returns one in that case.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

AnswerFiling::Result AnswerFiling::file(const QString &asmId, StuAsmMode &stu, const QString &folder, DataBase &db)
{
    Result result;
    // A status of "4" becomes "5" here, but the children table may still replace it further down
    // with the status stored for this child.
    stu.respath = folder;
    if (stu.statusId.text() == QLatin1String("4"))
        stu.statusId = QStringLiteral("5");

    const QJsonObject answerJson = readAnswerJson(folder, asmId);
    result.answerSet = DownStuAnswerMode::fromJson(answerJson);
    const QJsonArray entries = result.answerSet->answerList;

    // Every entry adds one list, even an empty one, so the index of result.lists matches the
    // entry's index.
    for (const QJsonValue &entryValue : entries) {
        const QJsonObject entry = entryValue.toObject();
        AnswerItems::ItemList items;
        for (const QJsonValue &item : entry.value(QStringLiteral("answerItemList")).toArray()) {
            if (item.isObject())
                items.append(item.toObject().toVariantMap());
        }
        result.lists.append(items);
        // The score is overwritten for each entry, so the last entry wins. With scores 3 then 5
        // the record gets "5"; if the last entry has no studentScore, the score is cleared.
        const QJsonValue score = entry.value(QStringLiteral("studentScore"));
        if (score.isUndefined() || score.isNull())
            stu.score.clear();
        else
            stu.score = jsonText(score);
    }

    const QString itemTable = itemTableName(asmId, stu.stuId);
    stu.AnsItemTableName = itemTable;

    DataBase::Batch batch;
    // An empty table and a missing one both count as having no items, and both get a create and a
    // full fill.
    const bool hasItems = !db.selectAllItemInTable(itemTable, QStringList{QStringLiteral("answerNum")}).isEmpty();
    if (!hasItems) {
        batch.createTable(AnswerItemMode(), itemTable);
        insertItems(batch, itemTable, entries, stu);
    } else if (jsonInt(QJsonValue(stu.statusId.text())) == 10) {
        // The server asks for the answers anew: the table is the package's
        // again, and teacher items kept only in it are gone.
        qCInfo(lcFiling).noquote() << QStringLiteral("status 10: answer table of %1 rebuilt").arg(stu.stuId.text());
        // The table was dropped and refilled, so the item rows now come only from the package.
        result.tableRebuilt = true;
        batch.dropTable(itemTable);
        batch.createTable(AnswerItemMode(), itemTable);
        insertItems(batch, itemTable, entries, stu);
    }

    const QString childTable = childTableName(asmId);
    // This reads the children table's rows for the columns of the record.
    const QList<DataBase::Row> rows = db.selectAllItemInTable(childTable, stu);
    if (rows.isEmpty()) {
        batch.createTable(stu, childTable);
        batch.insert(stu, childTable);
    } else {
        // The row for this child is found by its stuId text, so a table of other children gets an
        // insert instead.
        const auto row = std::find_if(rows.cbegin(), rows.cend(), [&stu](const DataBase::Row &r) {
            return r.value(QStringLiteral("stuId")) == stu.stuId.text();
        });
        if (row != rows.cend()) {
            // A child filed before keeps the status stored for it.
            const auto status = row->constFind(QStringLiteral("statusId"));
            // If the stored row has no statusId column, the record's status is cleared.
            if (status == row->constEnd())
                stu.statusId.clear();
            else
                stu.statusId = *status;
            // The update is keyed on stuId, so only this child's row changes.
            batch.update(stu, childTable, QStringLiteral("stuId"), stu.stuId);
        } else {
            batch.insert(stu, childTable);
        }
    }

    // A failed batch is only logged; the Result is returned anyway, and the record keeps its
    // in-memory changes.
    const DataBase::BatchResult written = db.runBatch(batch);
    if (!written.ok)
        qCWarning(lcFiling).noquote() << QStringLiteral("answers of %1 not stored").arg(stu.stuId.text());
    return result;
}
