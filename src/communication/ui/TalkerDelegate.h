#pragma once
#include "administration/StuMode.h"

#include <QSharedPointer>

// Receives the child picked in the chat partner picker.
class TalkerDelegate
{
public:
    virtual ~TalkerDelegate() = default;
    // Opens a private conversation with the child's parents.
    virtual void Talker(const QSharedPointer<StuMode> &stu) = 0;
};
