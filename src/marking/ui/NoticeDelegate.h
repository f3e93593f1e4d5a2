#pragma once
#include <QString>

// What the answer download queue tells the task hub. Both reach it on the
// main thread.
class NoticeDelegate
{
public:
    virtual ~NoticeDelegate() = default;
    // A progress or result text for the status window.
    virtual void showDownloadStatus(const QString &text) = 0;
    // Every queued download has ended; time to refresh.
    virtual void downloadFinish() = 0;
};
