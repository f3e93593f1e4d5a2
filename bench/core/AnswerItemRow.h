#pragma once
// The answer-item rows the database benchmark files: the app's own answer
// item record, filled alike in the benchmark, in its child that files them,
// and in the `sqlite3` script of its anchor. Only the record's declaration
// is used (its fields and their names, all in the header), so the child
// needs none of the marking library's sources.
#include "marking/AnswerItemMode.h"

#include <QString>

namespace bench {

// Row `n`: a mix of the child's and the teacher's items of every type.
inline AnswerItemMode answerItemRow(int n)
{
    AnswerItemMode item;
    item.questionId = QStringLiteral("q%1").arg(n % 7);
    item.answerItem = QStringLiteral("小朋友的回答第%1条/picture_%1.png").arg(n);
    item.answerNum = QString::number(n);
    item.answerType = QString::number(1 + n % 4);
    item.createTime = QString::number(1700000000 + n);
    item.cycleNum = QStringLiteral("0");
    item.isPiGai = QString::number(n % 2);
    return item;
}

// The table the rows go into.
inline QString answerItemTable()
{
    return QStringLiteral("AnswerItemList_1_2");
}

} // namespace bench
