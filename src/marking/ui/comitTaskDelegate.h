#pragma once
#include <QString>

// What the upload queue tells the screen that started the uploads (the task
// hub). Both reports are optional; they reach the delegate on the main thread.
class comitTaskDelegate
{
public:
    virtual ~comitTaskDelegate() = default;
    // Every queued upload has ended.
    virtual void comitFinish() {}
    // A progress or result text for the status window.
    virtual void showComitStatus(const QString &text) { Q_UNUSED(text) }
};
