#pragma once
#include "administration/StuInfMode.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

// The eight rows of the edit-student form and how they meet the child's
// record: row 0 the birthday, then the numbers of father, mother, the four
// grandparents and one other person. Each row stands for one key of the
// record, which is also the parameter that saves it.
namespace StuInfForm {

constexpr int kRowCount = 8;
constexpr int kDateRow = 0;

// "birthDay", "fatherPhone", …, "other", in row order.
const QStringList &keys();
// Fresh rows: labels and types, empty contents.
StuInfModeList rows();

// Takes a loaded record into the rows: a row whose key the record holds
// shows that value (a number as its digits, null as the empty text); a row
// whose key is absent keeps its content, and so does every row in `keep`
// (rows the teacher has changed since the form was built).
void takeRecord(StuInfModeList &rows, const QJsonObject &record, const QSet<int> &keep = {});

// The rows to save: every row whose content differs from the baseline's
// value under its key (the empty text when the key is absent), as
// (key, content) in row order.
QList<QPair<QString, QString>> changes(const StuInfModeList &rows, const QJsonObject &baseline);

} // namespace StuInfForm
