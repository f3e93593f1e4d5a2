#pragma once
#include "administration/StuMode.h"
#include "assignments/StuAsmMode.h"
#include "core/DataBase.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

// The widget-free half of the task hub: reading the server's hand-in list
// of an assignment into child records merged with what the device holds,
// the display order, the counts and what a child's tile shows.
namespace HandInList {

// The assignment's children table ("ExitAnsList_<assignment id>").
QString tableName(const QString &assignmentId);

// Whether two child ids name the same child: equal texts, or, when both are
// all digits, equal numbers ("7" and "07"). "ab" and "cd" differ.
bool sameChild(const QString &a, const QString &b);

// The status groups of the display order: 1 for "4", 2 for "5" and "6",
// 3 for "7", 4 for 8 and above, 5 (last) below 4. A status is read by its
// leading digits ("04" is 4, "11" is 11); no number counts as 0.
int sortGroup(const QString &statusId);

// One child of the hand-in list.
struct MergedChild
{
    QSharedPointer<StuAsmMode> record;
    bool hasRow = false; // the child has a row in the children table (written back)
    bool shown = false;  // the selected class names the child
    // The server says sent back, but the device holds marking it was never
    // sent: the child stays marked on the device ("7") with its own score.
    bool heldBack = false;
};

// Builds one child from an "assignList" entry: the server's fields, the
// name and portrait from the class's children (matched by id as text, the
// last match wins), then merged with the child's row among `rows` (matched
// by id as text): the larger status wins (a tie keeps the server's text),
// the row's submit and send-back begin times replace the server's when it
// has them, its score stands while the merged status is below 8, and its
// answer table name is always taken.
//
// `unsent` names the children (by their rows' ids) whose device holds
// marking that has not gone out to the server (SentMarking): such a child
// keeps its row's status and score however far the server has moved on,
// so that the teacher's newer marking is sent rather than dropped.
MergedChild buildChild(const QJsonObject &entry, const StuModeList &classChildren, const QList<DataBase::Row> &rows,
                       const QSet<QString> &unsent = {});

// The whole list answer, in the server's order; entries that are no object
// are skipped.
QList<MergedChild> merge(const QJsonArray &assignList, const StuModeList &classChildren,
                         const QList<DataBase::Row> &rows, const QSet<QString> &unsent = {});

// The children the grid shows: those the selected class names.
StuAsmModeList shownChildren(const QList<MergedChild> &merged);

// The statements that write each merged child with a row back to it (by
// `stuId`; fields absent in the record keep the row's values). Empty when
// no child has a row.
DataBase::Batch rowUpdates(const QList<MergedChild> &merged, const QString &assignmentId);

// Reads the children table once and what of each marked child's marking
// has gone out (SentMarking::unsentChildren), merges, writes the rows back
// in one transaction and returns the merged children.
QList<MergedChild> mergeWithDevice(const QJsonArray &assignList, const StuModeList &classChildren,
                                   const QString &assignmentId);

// Reorders the list in place by sortGroup(), each group keeping its order.
void sortAsmStu(StuAsmModeList &list);

// Children whose status reads 4 or more (handed in), and 8 or more (done).
qint64 totalCount(const StuAsmModeList &list);
qint64 finishedCount(const StuAsmModeList &list);

// The row of `rows` that names the child (sameChild()), or null.
const DataBase::Row *rowFor(const QString &stuId, const QList<DataBase::Row> &rows);

// What a child's tile in the hub's grid shows, from the child's record (the
// row's values already copied in when it has one).
struct TileLook
{
    enum class Line { None, Text, Flowers };
    QString icon; // "" for none
    Line line = Line::None;
    QString text;
    QColor textColor;
    int flowers = 0; // at most kMaxFlowers
};
inline constexpr int kMaxFlowers = 5;
TileLook tileLook(const StuAsmMode &child, bool hasRow);

} // namespace HandInList
