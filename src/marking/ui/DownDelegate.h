#pragma once
#include "assignments/StuAsmMode.h"

// What the answer download picker hands back to the task hub.
class DownDelegate
{
public:
    virtual ~DownDelegate() = default;
    // The children the teacher chose (their `Selected` flags are set).
    virtual void DownLoadTaskWith(const StuAsmModeList &children) = 0;
};
