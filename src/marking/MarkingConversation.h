#pragma once
#include "core/DataBase.h"
#include "marking/AnswerItemMode.h"
#include "marking/AnswerItems.h"
#include "marking/ChartMessage.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The widget-free half of the marking screen: the conversation built from a
// child's answer table, the numbering of the teacher's items, the item
// dictionaries and rows of her comments, and keeping the three copies of an
// item (answer lists, answers file, answer table) in step.
namespace MarkingConversation {

// What the conversation is built with.
struct Context
{
    QString assignmentId;
    QString questionId; // the first question of the assignment
    QString classId;
    QString stuId;
    QString stuName;
    QString stuPortrait;
    QString teacherName;
    QString teacherPortrait;
    QString statusId;
    QString beginSubmitTime;
    QString beginSendbackTime;
};

struct Built
{
    QList<AnswerItemMode> rows; // the table's rows, in the table's order
    ChartMessageList messages;  // what the screen shows
    int nextNumber = 1;         // max(rows + 1, highest number + 1)
};

// The row of an item dictionary; the question id from the dictionary, else
// `questionId`.
AnswerItemMode modeForDic(const QVariantMap &dic, const QString &questionId);

// The conversation: a time row of the hand-in time; the child's items by
// creation time; when the status is 7 or more and the send-back time is not
// "0", a time row of that time; the teacher's items by creation time.
Built build(const QList<DataBase::Row> &rows, const Context &context);

// The score row: its flowers, the score the screen opens with (the record's
// score as a number; 4 when that is 0: empty, no number or past what an int
// holds), and how many flowers from the first a score lights (flower i when
// i <= score - 1).
constexpr int kFlowers = 5;
int openingScore(const QString &score);
int litFlowers(int score);

// The reason a typed comment is refused, or "" when it can be stored.
QString textRefusal(const QString &text);

// A new teacher entry of the kind with its number and content.
ChartMessage teacherEntry(const Context &context, int contentType, const QString &content, int number,
                          qint64 createTime);

// The item dictionary of a teacher entry (six texts); a picture's
// "answerItem" is made again from the question and the number.
AnswerItems::Item itemDictionary(const ChartMessage &entry, const QString &questionId);

// Appends the item to the first list; false when there is none.
bool appendItem(AnswerItems::Lists &lists, const AnswerItems::Item &item);
// Removes from the first list the teacher's item with that "answerItem" and
// "answerNum"; false when there is none.
bool removeItem(AnswerItems::Lists &lists, const QString &answerItem, int answerNum);

// A child's answer lists rebuilt from the answer JSON of its package and the
// teacher's rows of its answer table: each entry's items in order, then every
// teacher row that the first list does not hold yet (same "answerNum"),
// appended to the first list. Empty when the JSON has no entries.
AnswerItems::Lists rebuildLists(const QJsonObject &answerJson, const QList<AnswerItemMode> &rows);
// The same with the rows of the answer table `table`.
AnswerItems::Lists rebuildLists(const QJsonObject &answerJson, DataBase &db, const QString &table);
// Appends to the first list every teacher row it does not hold yet (same
// "answerNum"), as above. True when one was appended.
bool appendTeacherRows(AnswerItems::Lists &lists, const QList<AnswerItemMode> &rows);
// A comment's row is stored before the answers file: a run cut off between
// the two leaves the file behind. Brings the lists in `answers` (by child)
// of assignment `asmId` up to the teacher rows of each child's answer
// table. True when a list changed (the answers file is then to be saved).
bool catchUpWithRows(QMap<QString, AnswerItems::Lists> &answers, DataBase &db, const QString &asmId);

// Inserts the row into the child's answer table `table`. When that table has
// no rows (or is not named), the table "AnswerItemList_<asm>_<stu>" is
// created and used. Returns the table that holds the row now ("" when the
// write failed).
QString storeRow(DataBase &db, const QString &table, const QString &asmId, const QString &stuId,
                 const AnswerItemMode &row);

// Removes exactly one teacher row (isPiGai "1") with that "answerItem" and
// "answerNum" from the table, keeping the order of the others; the table is
// rewritten in one transaction. False when no such row was found or the
// write failed (nothing changed then).
bool deleteTeacherRow(DataBase &db, const QString &table, const QString &answerItem, int answerNum);

} // namespace MarkingConversation
