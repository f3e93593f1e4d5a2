#pragma once

class QWidget;

// What the marking screen asks of the task hub that opened it.
class TaskInfDelegate
{
public:
    virtual ~TaskInfDelegate() = default;
    // The hub's own question panel views; the marking screen builds its own
    // and never asks for these.
    virtual QWidget *GetResourceView() { return nullptr; }
    virtual QWidget *GetTaskTextView() { return nullptr; }
    // Open the next child's marking screen, or go back to the hub.
    virtual void NextStuTaskView() = 0;
};
