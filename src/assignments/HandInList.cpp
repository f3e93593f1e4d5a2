/*
 * Turns the server's hand-in list for one assignment into child records merged with the device's
 * children-table rows, then derives order, counts and tiles from them. In mergeWithDevice, one
 * batch reads the table and the sent-marking records, and merge and buildChild combine them per
 * entry. Children the server moved past a local "7" are then checked with SentMarking and rebuilt.
 * rowUpdates writes the result back. sortAsmStu, the counts and tileLook work on the records
 * alone, reading statuses as numbers through CommonTools::intValue.
 */
#include "assignments/HandInList.h"

#include "assignments/SentMarking.h"
#include "core/CommonTools.h"
#include "core/JsonValue.h"

#include <algorithm>

namespace HandInList {

namespace {

// The server's fields of one hand-in entry, taken by their own names.
const QStringList &entryFields()
{
    // Only these keys are copied from an entry. Name and portrait come from the class list, and
    // the answer-table name comes from the device row.
    static const QStringList names{QStringLiteral("stuId"),
                                   QStringLiteral("statusId"),
                                   QStringLiteral("assignTime"),
                                   QStringLiteral("beginAnswerTime"),
                                   QStringLiteral("endAnswerTime"),
                                   QStringLiteral("beginSubmitTime"),
                                   QStringLiteral("endSubmitTime"),
                                   QStringLiteral("beginSendbackTime"),
                                   QStringLiteral("endSendbackTime"),
                                   QStringLiteral("fileUrl"),
                                   QStringLiteral("score")};
    return names;
}

bool allDigits(const QString &text)
{
    // Empty text is not all digits, so two empty ids match in sameChild only through plain
    // equality.
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(),
                                          [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

int number(const QString &text)
{
    return CommonTools::intValue(text);
}

std::optional<QString> rowValue(const DataBase::Row &row, const QString &name)
{
    // Returning nullopt separates a missing column from an empty value, so callers overwrite only
    // the fields the row actually has.
    const auto it = row.constFind(name);
    if (it == row.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace

QString tableName(const QString &assignmentId)
{
    return QStringLiteral("ExitAnsList_") + assignmentId;
}

bool sameChild(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    if (!allDigits(a) || !allDigits(b))
        return false;
    // Leading zeros aside, the digits must agree; no overflow for long ids.
    const auto stripped = [](const QString &s) {
        qsizetype i = 0;
        // Stops one character short of the end so an all-zero id keeps one digit: "007" becomes
        // "7", and "000" becomes "0".
        while (i < s.size() - 1 && s.at(i) == QLatin1Char('0'))
            ++i;
        return QStringView(s).mid(i);
    };
    return stripped(a) == stripped(b);
}

int sortGroup(const QString &statusId)
{
    // Text with no number counts as 0 and falls in the last group; for example "" gives 5 and "9"
    // gives 4.
    const int n = number(statusId);
    if (n < 4)
        return 5;
    if (n == 4)
        return 1;
    if (n <= 6)
        return 2;
    if (n == 7)
        return 3;
    return 4;
}

MergedChild buildChild(const QJsonObject &entry, const StuModeList &classChildren, const QList<DataBase::Row> &rows,
                       const QSet<QString> &unsent)
{
    auto stu = QSharedPointer<StuAsmMode>::create();
    for (const QString &name : entryFields()) {
        const auto it = entry.constFind(name);
        // Null and missing keys leave the field absent, so a later write back does not overwrite
        // the row's value with nothing.
        if (it == entry.constEnd() || it->isNull() || it->isUndefined())
            continue;
        stu->setValue(name, JsonValue::jsonText(*it));
    }

    const QString stuId = stu->stuId;
    for (const auto &child : classChildren) {
        if (child && child->studentId.text() == stuId) {
            stu->stuName = child->studentName.value();
            stu->portraitUrl = child->portraitUrl.value();
        }
    }

    MergedChild merged{stu, false, false};
    for (const DataBase::Row &row : rows) {
        // The contains() test stops a row without a stuId column from matching a child whose id is
        // empty, since value() would return an empty string.
        if (row.value(QStringLiteral("stuId")) != stuId || !row.contains(QStringLiteral("stuId")))
            continue;
        merged.hasRow = true;
        const auto status = rowValue(row, QStringLiteral("statusId"));
        // For example, server "5" and row "7" give "7", while server "8" and row "7" keep "8"
        // until the next test.
        if (status && number(*status) > number(stu->statusId))
            stu->statusId = *status;
        // Runs after the larger status has been taken. With server "8", row "7" and the child in
        // `unsent`, the status returns to "7" and heldBack is set.
        if (status && number(stu->statusId) >= 8 && number(*status) < 8 && unsent.contains(stuId)) {
            // Her newer marking has not reached the server: it stays hers to send.
            stu->statusId = *status;
            merged.heldBack = true;
        }
        for (const QString &name : {QStringLiteral("beginSubmitTime"), QStringLiteral("beginSendbackTime")}) {
            if (const auto v = rowValue(row, name))
                stu->setValue(name, *v);
        }
        // The test uses the merged status, so a held-back child takes the row's score, while a
        // child at 8 or above keeps the server's.
        if (const auto score = rowValue(row, QStringLiteral("score")); score && number(stu->statusId) < 8)
            stu->score = *score;
        stu->AnsItemTableName = rowValue(row, QStringLiteral("AnsItemTableName"));
        // Only the first row with the child's id is used.
        break;
    }
    // A child the class list did not name keeps an empty name and is hidden, but can still be
    // written back.
    merged.shown = !stu->stuName.text().isEmpty();
    return merged;
}

QList<MergedChild> merge(const QJsonArray &assignList, const StuModeList &classChildren,
                         const QList<DataBase::Row> &rows, const QSet<QString> &unsent)
{
    QList<MergedChild> out;
    out.reserve(assignList.size());
    for (const QJsonValue &entry : assignList) {
        if (entry.isObject())
            out.append(buildChild(entry.toObject(), classChildren, rows, unsent));
    }
    return out;
}

StuAsmModeList shownChildren(const QList<MergedChild> &merged)
{
    StuAsmModeList list;
    for (const MergedChild &child : merged) {
        if (child.shown)
            list.append(child.record);
    }
    return list;
}

DataBase::Batch rowUpdates(const QList<MergedChild> &merged, const QString &assignmentId)
{
    DataBase::Batch batch;
    const QString table = tableName(assignmentId);
    for (const MergedChild &child : merged) {
        // Children without a row are skipped, so this batch only updates existing rows and never
        // inserts one.
        if (child.hasRow)
            batch.update(*child.record, table, QStringLiteral("stuId"), child.record->stuId);
    }
    return batch;
}

QList<MergedChild> mergeWithDevice(const QJsonArray &assignList, const StuModeList &classChildren,
                                   const QString &assignmentId)
{
    DataBase &db = DataBase::sharedDataBase();
    // The children's rows and what went out for them, read together.
    DataBase::Batch read;
    read.select(tableName(assignmentId), StuAsmMode::staticFieldNames());
    SentMarking::selectRecords(read, assignmentId);
    // The results follow the order of the selects: index 0 holds the children table and index 1
    // the SentMarking records.
    const DataBase::BatchResult stored = db.runBatch(read, DataBase::BatchMode::EachOnItsOwn);
    const QList<DataBase::Row> rows = stored.selections.value(0);
    // This first pass has no `unsent` set, so any server status of 8 or more beats the row's.
    QList<MergedChild> merged = merge(assignList, classChildren, rows);
    // Only a child the server takes past the row's "7" can lose marking:
    // the answer tables of those alone are read.
    QSet<QString> sentBack;
    // std::as_const keeps the range loop from detaching the QList.
    for (const MergedChild &child : std::as_const(merged)) {
        if (child.hasRow && number(child.record->statusId) >= 8)
            sentBack.insert(child.record->stuId);
    }
    QList<DataBase::Row> raised; // matched by id as text, as the merge does
    for (const DataBase::Row &row : rows) {
        const auto id = rowValue(row, QStringLiteral("stuId"));
        // Only rows at exactly 7 are candidates, and ids are compared as text, as in buildChild.
        if (id && sentBack.contains(*id) && number(row.value(QStringLiteral("statusId"))) == 7)
            raised.append(row);
    }
    if (!raised.isEmpty()) {
        const QSet<QString> unsent =
            SentMarking::unsentChildren(db, assignmentId, raised, SentMarking::records(stored.selections.value(1)));
        // Those children built again, in their places.
        qsizetype at = 0;
        // `at` counts only object entries, as merge() does, so merged[at] stays aligned with its
        // entry. The rebuild with `unsent` lets buildChild hold back the status and score.
        for (const QJsonValue &entry : assignList) {
            if (!entry.isObject())
                continue;
            if (unsent.contains(merged.at(at).record->stuId))
                merged[at] = buildChild(entry.toObject(), classChildren, rows, unsent);
            ++at;
        }
    }
    const DataBase::Batch updates = rowUpdates(merged, assignmentId);
    // When no child has a row, the database is not called again.
    if (!updates.isEmpty())
        db.runBatch(updates, DataBase::BatchMode::EachOnItsOwn);
    return merged;
}

void sortAsmStu(StuAsmModeList &list)
{
    // stable_sort keeps the server's order within each group; a null record reads as "" and goes
    // last.
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) {
        return sortGroup(a ? a->statusId.text() : QString()) < sortGroup(b ? b->statusId.text() : QString());
    });
}

qint64 totalCount(const StuAsmModeList &list)
{
    // Statuses of 8 and above also count here, so finishedCount is never larger than totalCount.
    return std::count_if(list.cbegin(), list.cend(), [](const auto &stu) { return stu && number(stu->statusId) >= 4; });
}

qint64 finishedCount(const StuAsmModeList &list)
{
    return std::count_if(list.cbegin(), list.cend(), [](const auto &stu) { return stu && number(stu->statusId) >= 8; });
}

const DataBase::Row *rowFor(const QString &stuId, const QList<DataBase::Row> &rows)
{
    for (const DataBase::Row &row : rows) {
        const auto it = row.constFind(QStringLiteral("stuId"));
        // Unlike buildChild's exact text match, this uses sameChild, so "07" finds the row "7".
        // The first match is returned as a pointer into `rows`, which is valid only while that
        // list is unchanged.
        if (it != row.constEnd() && sameChild(*it, stuId))
            return &row;
    }
    return nullptr;
}

TileLook tileLook(const StuAsmMode &child, bool hasRow)
{
    static const QColor kRed(255, 0, 0);
    static const QColor kGreen(143, 195, 31);
    const QString status = child.statusId;
    const int n = number(status);
    // For example, score "12" shows 5 flowers; a negative or unreadable score shows 0.
    const int flowers = std::clamp(number(child.score), 0, kMaxFlowers);
    TileLook look;
    if (hasRow) {
        // With a row, 5, 6 and 7 are matched as exact text. Statuses of 4 or below keep an empty
        // icon and no line.
        if (status == QLatin1String("5") || status == QLatin1String("6")) {
            look.icon = QStringLiteral("Pic_yellowman.png");
        } else if (status == QLatin1String("7")) {
            look.icon = QStringLiteral("Pic_stuBlue.png");
            look.line = TileLook::Line::Text;
            look.text = QStringLiteral("待上传");
            look.textColor = kGreen;
        } else if (n >= 8) {
            look.icon = QStringLiteral("Pic_stuGreen.png");
            look.line = TileLook::Line::Flowers;
            look.flowers = flowers;
        }
        return look;
    }
    // Without a row, statuses below 4 are gray; 4 to 7 are red and marked "新到"; 8 and above are
    // red with flowers.
    if (n < 4) {
        look.icon = QStringLiteral("Pic_stuGray.png");
    } else if (n <= 7) {
        look.icon = QStringLiteral("Pic_stuRed.png");
        look.line = TileLook::Line::Text;
        look.text = QStringLiteral("新到");
        look.textColor = kRed;
    } else {
        look.icon = QStringLiteral("Pic_stuRed.png");
        look.line = TileLook::Line::Flowers;
        look.flowers = flowers;
    }
    return look;
}

} // namespace HandInList
