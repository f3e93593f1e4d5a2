#pragma once
#include "assignments/StuAsmMode.h"
#include "platform/Dispatch.h"
#include "platform/WeakDelegate.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class CommonStatusBar;
class DataBase;
class Helper;
class ModifyMode;
class NoticeDelegate;
class OperationQueue;
class Record;
class RequestOperation;
struct RequestError;

// The answer download queue: fetches children's answer packages one at a
// time into their answer folders, confirms a newly handed-in package to the
// server, unpacks it on a worker and files it (on the main thread) into the
// child's record, the shared state and the assignment's tables. Progress and
// result texts go to the delegate; when the last job has ended it sends
// "下载完成，刷新列表...", and one second later hides the status window and
// tells the delegate to refresh.
//
// One instance for the process. Its calls, counts and reports belong to the
// main thread.
class DownloadHelp : public QObject
{
    Q_OBJECT
public:
    // The one instance, made on first use (once, also from two threads).
    static DownloadHelp &shareDownloadHelp();

    // The delegate, held without ownership; the last one set gets the reports.
    void setdelegate(NoticeDelegate *delegate);
    NoticeDelegate *delegate() const;

    // Queues the download of the child's answer package for assignment
    // `asmId`. The job keeps the assignment, the class selected now, the
    // child's answer folder and the package path for all its steps. A child
    // whose job for the assignment has not ended yet is not queued again
    // (false); one whose job has ended, failed or not, is.
    bool downLoadStuAssignment(const QSharedPointer<StuAsmMode> &stu, const QString &asmId);
    // Whether a job of the child for the assignment is queued or running.
    bool isQueued(const QString &asmId, const QString &stuId) const;

    // The filing step for a package unpacked in `path` (main thread): the
    // child's lists go into the answers file of `asmId` (and into the shared
    // state when it holds that assignment's answers).
    void updateNoteAsm(const QString &asmId, const QSharedPointer<StuAsmMode> &stu, const QString &path);

    // The download requests; each carries the child's id and name.
    OperationQueue *downloadQueue() const { return m_downloadQueue; }
    // Jobs queued and not yet ended.
    quint64 downloadCount() const { return m_downloadCount; }
    // The declared field names of a record, in order.
    static QStringList getPropertiesFromClass(const Record &prototype);

    // Blocks until the unpacking started so far has ended (tests).
    void waitForUnpacking();

    // The progress text for a child's name, a fraction done and the
    // requests in the queue; the percentage is whole and never negative.
    static QString progressText(const QString &name, double progress, int remaining);

private:
    DownloadHelp();

    // One child's download, with what it was queued with.
    struct Job
    {
        QSharedPointer<StuAsmMode> stu;
        QString asmId;
        QString classId;
        QString folder;  // the child's answer folder F
        QString zipPath; // F/<stuId>.zip
        QString name;    // the child's name at queueing
    };

    void downloaded(quint64 jobId);
    void failed(quint64 jobId, const RequestError &error);
    void haveGetStuAsm(quint64 jobId);
    void unzipFileAndReadInfo(quint64 jobId);
    void unpacked(quint64 jobId, bool ok, const QStringList &files);
    void endJob(quint64 jobId);
    void judegIsFinish();
    void report(const QString &text);

    ModifyMode &m_shareModify;
    Helper &m_shareHelper;
    DataBase &m_shareDB;
    quint64 m_downloadCount = 0;
    OperationQueue *m_downloadQueue;
    WeakDelegate<NoticeDelegate> m_delegate;
    WorkQueue m_unpackQueue;
    QHash<quint64, Job> m_jobs;
    quint64 m_nextJob = 1;
    // Counts up whenever a job is queued: a pending end report that sees
    // another value is withdrawn.
    quint64 m_finishGeneration = 0;
};
