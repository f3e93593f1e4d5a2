#pragma once
// The answer-item row the database benchmark files: the same fields and
// texts in the benchmark, in its child that files them, and in the `sqlite3`
// script of its anchor.
#include "core/Record.h"

#include <QString>

namespace bench {

#define BENCH_ITEM_FIELDS(X) X(questionId) X(answerItem) X(answerNum) X(answerType) X(createTime) X(cycleNum) X(isPiGai)
class AnswerItemRow : public Record
{
    TC_RECORD(AnswerItemRow, BENCH_ITEM_FIELDS)

public:
    explicit AnswerItemRow(int n = 0)
    {
        questionId = QStringLiteral("q%1").arg(n % 7);
        answerItem = QStringLiteral("小朋友的回答第%1条/picture_%1.png").arg(n);
        answerNum = QString::number(n);
        answerType = QString::number(1 + n % 4);
        createTime = QString::number(1700000000 + n);
        cycleNum = QStringLiteral("0");
        isPiGai = QString::number(n % 2);
    }
};

// The table the rows go into.
inline QString answerItemTable()
{
    return QStringLiteral("AnswerItemList_1_2");
}

} // namespace bench
