#pragma once
#include <QString>

// Receives the status chosen for one child in the status pop-up.
class ATStatusDelegate
{
public:
    virtual ~ATStatusDelegate() = default;
    // `status` is "到园", "未到" or "请假"; `row` the tile that opened the
    // pop-up and `userId` the child shown on it then.
    virtual void SetStatus(const QString &status, int row, const QString &userId) = 0;
};
