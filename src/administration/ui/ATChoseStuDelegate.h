#pragma once
#include "administration/ATStatusMode.h"

#include <QString>

// Receives the batch chooser's status and the children chosen for it.
class ATChoseStuDelegate
{
public:
    virtual ~ATChoseStuDelegate() = default;
    // `status` is "到园", "未到" or "请假"; `chosen` may be empty.
    virtual void SetStuStatus(const QString &status, const ATStatusModeList &chosen) = 0;
};
