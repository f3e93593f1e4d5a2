#pragma once
#include <QList>
#include <QString>

// One row of the student form: its label with the colon ("生日:"), its
// value as the teacher last left it, and two stored-only marks.
struct StuInfMode
{
    QString Item;
    QString Content;
    bool Important = false;
    QString Type; // "字符", "数字" or "日期"
};

using StuInfModeList = QList<StuInfMode>;
