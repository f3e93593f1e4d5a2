/*
 * Builds the marking screen's conversation from a child's answer-table rows and keeps the
 * teacher's comments in step across the answer lists, the answer JSON and the answer table. build
 * turns rows into AnswerItemMode records and ChartMessages, splits child and teacher messages and
 * finds the next item number. teacherEntry and itemDictionary make the message and dictionary of a
 * new comment. appendItem and removeItem apply it to the first list, and storeRow and
 * deleteTeacherRow apply it to the table. rebuildLists and catchUpWithRows later add teacher rows
 * whose "answerNum" the first list lacks.
 */
#include "marking/MarkingConversation.h"

#include "core/CommonTools.h"
#include "core/JsonValue.h"
#include "core/StringHelper.h"
#include "marking/AnswerFiling.h"
#include "marking/MarkingFiles.h"

#include <QJsonArray>
#include <algorithm>
#include <limits>

namespace MarkingConversation {

// The question id comes from the dictionary only when present and not empty. Of the other fields,
// just these six are copied, and only when present, so absent keys keep AnswerItemMode's defaults.
AnswerItemMode modeForDic(const QVariantMap &dic, const QString &questionId)
{
    AnswerItemMode mode;
    const QString key = QStringLiteral("questionId");
    mode.questionId =
        dic.contains(key) && !AnswerItems::text(dic, key).isEmpty() ? AnswerItems::text(dic, key) : questionId;
    for (const QString &name : {QStringLiteral("answerItem"), QStringLiteral("answerNum"), QStringLiteral("answerType"),
                                QStringLiteral("createTime"), QStringLiteral("cycleNum"), QStringLiteral("isPiGai")}) {
        if (dic.contains(name))
            mode.setValue(name, AnswerItems::text(dic, name));
    }
    return mode;
}

// A separator row showing only a moment, used for the hand-in and send-back times.
static ChartMessage timeRow(const QString &moment)
{
    ChartMessage m;
    m.showTime = true;
    m.CommitTime = moment;
    return m;
}

Built build(const QList<DataBase::Row> &rows, const Context &context)
{
    Built built;
    QStringList numbers;
    ChartMessageList child, teacher;
    for (const DataBase::Row &row : rows) {
        QVariantMap dic;
        // Each row is copied into a map so modeForDic can read it like an item dictionary.
        for (auto it = row.begin(); it != row.end(); ++it)
            dic.insert(it.key(), it.value());
        const AnswerItemMode mode = modeForDic(dic, context.questionId);
        built.rows.append(mode);
        // Numbers of child and teacher rows alike are collected, so the next number is derived
        // from all of them.
        numbers.append(mode.answerNum);

        ChartMessage m;
        m.time = mode.createTime;
        // Any nonzero isPiGai marks a teacher message, and the name and portrait below follow from
        // it.
        m.messageType = CommonTools::intValue(mode.isPiGai) != 0 ? 1 : 0;
        m.contentType = CommonTools::intValue(mode.answerType);
        m.content = mode.answerItem;
        m.resourceIndex = CommonTools::intValue(mode.answerNum);
        m.ClassId = context.classId;
        m.StuId = context.stuId;
        m.assignmentId = context.assignmentId;
        m.questionId = context.questionId;
        m.name = m.isTeacher() ? context.teacherName : context.stuName;
        m.icon = m.isTeacher() ? context.teacherPortrait : context.stuPortrait;
        (m.isTeacher() ? teacher : child).append(m);
    }
    built.nextNumber = AnswerItems::nextAnswerNum(numbers);
    // Times are compared as text; stable_sort keeps rows with equal times in table order.
    const auto byTime = [](const ChartMessage &a, const ChartMessage &b) { return a.time < b.time; };
    std::stable_sort(child.begin(), child.end(), byTime);
    std::stable_sort(teacher.begin(), teacher.end(), byTime);

    built.messages.append(timeRow(context.beginSubmitTime));
    built.messages += child;
    // Example: status "6", or a send-back time of "0", leaves out this row, so the teacher's items
    // follow the child's directly.
    if (CommonTools::intValue(context.statusId) >= 7 && context.beginSendbackTime != QLatin1String("0"))
        built.messages.append(timeRow(context.beginSendbackTime));
    built.messages += teacher;
    return built;
}

int openingScore(const QString &score)
{
    // A score past what an int holds counts as unreadable, as text that is no
    // number does.
    const qint64 s = jsonInt(QJsonValue(score));
    // jsonInt's 0 lands here, as does a real score of 0; e.g. "3" opens at 3, while "" and
    // "9999999999" open at 4.
    if (s == 0 || s < std::numeric_limits<int>::min() || s > std::numeric_limits<int>::max())
        return 4;
    return int(s);
}

int litFlowers(int score)
{
    // Example: a score of 7 lights all 5 flowers, and -2 lights none.
    return std::clamp(score, 0, kFlowers);
}

QString textRefusal(const QString &text)
{
    // Checked in this order: empty text, then more than 500 UTF-16 code units, then emoji, each
    // with its own message.
    if (text.isEmpty())
        return QStringLiteral("发送文字不能为空！");
    if (text.size() > 500)
        return QStringLiteral("发送字数不能超过500个！");
    if (StringHelper::stringContainsEmoji(text))
        return QStringLiteral("文字中不能包含表情符号!");
    return {};
}

ChartMessage teacherEntry(const Context &context, int contentType, const QString &content, int number,
                          qint64 createTime)
{
    ChartMessage m;
    m.name = context.teacherName;
    m.icon = context.teacherPortrait;
    m.messageType = 1;
    m.contentType = contentType;
    m.content = content;
    // Stored as decimal text, the form createTime takes in item dictionaries and rows.
    m.time = QString::number(createTime);
    m.resourceIndex = number;
    m.ClassId = context.classId;
    m.StuId = context.stuId;
    m.assignmentId = context.assignmentId;
    m.questionId = context.questionId;
    return m;
}

AnswerItems::Item itemDictionary(const ChartMessage &entry, const QString &questionId)
{
    // For a picture the content is ignored; the name is rebuilt with teacherFileName, the same
    // name writePackage matches against comment files.
    const QString item = entry.contentType == ChartMessage::Picture
                             ? MarkingFiles::teacherFileName(questionId, entry.resourceIndex, QStringLiteral("cmimg"))
                             : entry.content;
    return {{QStringLiteral("answerItem"), item},
            {QStringLiteral("answerNum"), QString::number(entry.resourceIndex)},
            {QStringLiteral("answerType"), QString::number(entry.contentType)},
            {QStringLiteral("createTime"), entry.time},
            {QStringLiteral("cycleNum"), QStringLiteral("0")},
            {QStringLiteral("isPiGai"), QStringLiteral("1")}};
}

bool appendItem(AnswerItems::Lists &lists, const AnswerItems::Item &item)
{
    // Only the first list receives the teacher's comments; with no lists there is nowhere to put
    // them.
    if (lists.isEmpty())
        return false;
    lists.first().append(item);
    return true;
}

bool removeItem(AnswerItems::Lists &lists, const QString &answerItem, int answerNum)
{
    if (lists.isEmpty())
        return false;
    AnswerItems::ItemList &first = lists.first();
    // Only the first teacher item matching both text and number is removed; a child's item with
    // the same values is never touched.
    for (qsizetype i = 0; i < first.size(); ++i) {
        const AnswerItems::Item &item = first.at(i);
        if (AnswerItems::isTeacherItem(item) && AnswerItems::text(item, QStringLiteral("answerItem")) == answerItem &&
            CommonTools::intValue(AnswerItems::text(item, QStringLiteral("answerNum"))) == answerNum) {
            first.removeAt(i);
            return true;
        }
    }
    return false;
}

AnswerItems::Lists rebuildLists(const QJsonObject &answerJson, const QList<AnswerItemMode> &rows)
{
    AnswerItems::Lists lists;
    // A non-object entry yields an empty list, so list positions keep matching the JSON's entries;
    // non-object items are dropped.
    for (const QJsonValue &entry : answerJson.value(QStringLiteral("answerList")).toArray()) {
        AnswerItems::ItemList items;
        for (const QJsonValue &item : entry.toObject().value(QStringLiteral("answerItemList")).toArray()) {
            if (item.isObject())
                items.append(item.toObject().toVariantMap());
        }
        lists.append(items);
    }
    // Table rows fill in comments the JSON lacks, such as a row stored before a cut-off run could
    // save the file.
    appendTeacherRows(lists, rows);
    return lists;
}

bool appendTeacherRows(AnswerItems::Lists &lists, const QList<AnswerItemMode> &rows)
{
    if (lists.isEmpty())
        return false;
    bool appended = false;
    for (const AnswerItemMode &row : rows) {
        // Only rows whose isPiGai text is exactly "1" count as teacher rows.
        if (row.isPiGai.text() != QLatin1String("1"))
            continue;
        const int number = CommonTools::intValue(row.answerNum);
        bool known = false;
        // Matching is by number only: a row is skipped when any teacher item shares its answerNum,
        // whatever the content, and rows appended earlier in this loop count too.
        for (const AnswerItems::Item &item : lists.first()) {
            if (AnswerItems::isTeacherItem(item) &&
                CommonTools::intValue(AnswerItems::text(item, QStringLiteral("answerNum"))) == number) {
                known = true;
                break;
            }
        }
        if (known)
            continue;
        AnswerItems::Item item = row.toMap();
        // The item dictionaries built in this file carry no questionId, so the row's is dropped.
        item.remove(QStringLiteral("questionId"));
        lists.first().append(item);
        appended = true;
    }
    return appended;
}

static QList<AnswerItemMode> rowsOf(DataBase &db, const QString &table)
{
    QList<AnswerItemMode> rows;
    for (const DataBase::Row &row : db.selectAllItemInTable(table, AnswerItemMode())) {
        AnswerItemMode &mode = rows.emplace_back();
        for (auto it = row.begin(); it != row.end(); ++it)
            mode.setValue(it.key(), it.value());
    }
    return rows;
}

AnswerItems::Lists rebuildLists(const QJsonObject &answerJson, DataBase &db, const QString &table)
{
    return rebuildLists(answerJson, rowsOf(db, table));
}

bool catchUpWithRows(QMap<QString, AnswerItems::Lists> &answers, DataBase &db, const QString &asmId)
{
    bool changed = false;
    const QStringList fields{QStringLiteral("stuId"), QStringLiteral("AnsItemTableName")};
    // Children missing from answers, or without an answer-table name, are skipped.
    for (const DataBase::Row &child : db.selectAllItemInTable(AnswerFiling::childTableName(asmId), fields)) {
        const auto lists = answers.find(child.value(QStringLiteral("stuId")));
        const QString table = child.value(QStringLiteral("AnsItemTableName"));
        if (lists != answers.end() && !table.isEmpty() && appendTeacherRows(*lists, rowsOf(db, table)))
            changed = true;
    }
    return changed;
}

QString storeRow(DataBase &db, const QString &table, const QString &asmId, const QString &stuId,
                 const AnswerItemMode &row)
{
    const AnswerItemMode prototype;
    QString target = table;
    // An unnamed table, or one with no rows, gives way to AnswerFiling's per-child table name for
    // asmId and stuId.
    if (target.isEmpty() || db.selectAllItemInTable(target, prototype).isEmpty()) {
        target = AnswerFiling::itemTableName(asmId, stuId);
    }
    DataBase::Batch batch;
    batch.createTable(prototype, target).insert(row, target);
    // Creation and insert run as one batch; the caller learns which table was used, or gets "" on
    // failure.
    return db.runBatch(batch).ok ? target : QString();
}

bool deleteTeacherRow(DataBase &db, const QString &table, const QString &answerItem, int answerNum)
{
    const AnswerItemMode prototype;
    const QList<DataBase::Row> rows = db.selectAllItemInTable(table, prototype);
    // Only the first matching teacher row is removed, even when duplicates exist.
    qsizetype found = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const DataBase::Row &row = rows.at(i);
        if (row.value(QStringLiteral("isPiGai")) == QLatin1String("1") &&
            row.value(QStringLiteral("answerItem")) == answerItem &&
            CommonTools::intValue(row.value(QStringLiteral("answerNum"))) == answerNum) {
            found = i;
            break;
        }
    }
    if (found < 0)
        return false;
    DataBase::Batch batch;
    // Dropped, recreated and refilled in one batch rather than deleted by key, so the others keep
    // their order and identical rows stay distinct.
    batch.dropTable(table).createTable(prototype, table);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i == found)
            continue;
        AnswerItemMode mode;
        const DataBase::Row &row = rows.at(i);
        for (auto it = row.begin(); it != row.end(); ++it)
            mode.setValue(it.key(), it.value());
        batch.insert(mode, table);
    }
    return db.runBatch(batch).ok;
}

} // namespace MarkingConversation
