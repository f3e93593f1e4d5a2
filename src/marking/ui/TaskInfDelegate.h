#pragma once

class BaseViewController;
class QWidget;

// What the marking screen asks of the task hub that opened it.
class TaskInfDelegate
{
public:
    virtual ~TaskInfDelegate() = default;
    // The hub's attachment box, `width` wide, for a screen over the hub: a tap
    // on a row opens that attachment over `host` as the hub's own box does.
    // Null when there is none to give.
    virtual QWidget *GetResourceView(BaseViewController *host, int width) { return nullptr; }
    // The hub's own question text view; the marking screen never asks for it.
    virtual QWidget *GetTaskTextView() { return nullptr; }
    // Open the next child's marking screen, or go back to the hub.
    virtual void NextStuTaskView() = 0;
};
