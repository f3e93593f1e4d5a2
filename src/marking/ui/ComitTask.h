#pragma once
#include "assignments/SentMarking.h"
#include "assignments/StuAsmMode.h"
#include "marking/AnswerItems.h"
#include "marking/MarkedPackage.h"
#include "platform/Dispatch.h"
#include "platform/WeakDelegate.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

class DataBase;
class ModifyMode;
class OperationQueue;
class RequestOperation;
class comitTaskDelegate;
struct RequestError;

// The upload queue of marked children: for each child it writes the marked
// JSON into the teacher's marking folder, zips that folder and posts the
// package whole to the server, one upload at a time. Progress and result
// texts go to the delegate; after the last upload has ended it sends
// `comitFinish` and hides the status window one second later. An accepted
// upload marks the child as sent back ("8") in its record and its row.
//
// Once the network layer has written the whole package, the server may
// hold it: what it carried of the teacher's marking is recorded then
// (SentMarking), and put back as it was when the server answers that it
// did not take it. An upload that then times out without an answer is
// told as not known ("学生%@上传结果未知，请刷新"), not as failed: the
// hand-in list says what became of it.
//
// One instance for the process. The starting calls may come from any
// thread: what a child's packing needs (its working list, the class, the
// paths) is taken on the main thread, the packing runs on a worker, and the
// queue, the counts, the records, the rows and every report stay on the
// main thread.
class ComitTask : public QObject
{
    Q_OBJECT
public:
    // The one instance, made on first use (once, also from two threads).
    static ComitTask &shareComit();

    // The delegate, held without ownership; each caller sets its own before
    // it starts uploads and the last one set gets the reports.
    void setDelegate(comitTaskDelegate *delegate);
    comitTaskDelegate *delegate() const;

    // Packs and queues a child marked on the marking screen.
    void uploadZipFile(const QString &asmId, const QSharedPointer<StuAsmMode> &stu);
    // Packs and queues a batch-marked child with the score and the remark,
    // which becomes a teacher text item. The child's `beginSendbackTime`
    // becomes the current time when the job is taken. The remark reaches the
    // child's answer table and working list only when the server accepts
    // the upload.
    void commitBatchJobs(const QString &asmId, const QSharedPointer<StuAsmMode> &stu, const QString &score,
                         const QString &mark);

    bool checkCurrentTaskIsFinish() const { return true; }

    // Whether an upload of the child for the assignment is being packed,
    // queued or sent. Such a child is not taken again until it has ended.
    bool isQueued(const QString &asmId, const QString &stuId) const;

    // The upload requests; each carries the child's id and name.
    OperationQueue *uploadQueue() const { return m_uploadQueue; }
    // Uploads queued and not yet ended.
    quint64 uploadCount() const { return m_uploadCount; }

    // Blocks until the packing started so far has ended; the results are
    // then waiting on the main thread's event loop (tests).
    void waitForPacking();

    // The progress text: the child's name, the whole percentage (never
    // negative) and the requests in the queue.
    static QString progressText(const QString &name, double progress, int remaining);
    // The remark as the teacher's text item numbered after `items`.
    static AnswerItems::Item getCheckIteWithMark(const QString &mark, const AnswerItems::ItemList &items,
                                                 qint64 createTime);

private:
    ComitTask();

    struct Upload
    {
        QSharedPointer<StuAsmMode> stu;
        QString asmId;
        QString classId;
        QString name;
        std::optional<AnswerItems::Item> remark;
        std::optional<QString> score;
        MarkedPackage::Job package;
        // What the package carries of her marking.
        SentMarking::Marking marking;
        // Every byte of the package has been written, and the marking
        // recorded as gone out; `earlier` is the record it replaced.
        bool whole = false;
        std::optional<SentMarking::Marking> earlier;
    };

    // Main thread: takes the snapshot and hands the packing to the worker.
    void start(const QString &asmId, const QSharedPointer<StuAsmMode> &stu, std::optional<QString> score,
               std::optional<QString> mark);
    // The child's lists for the packing: as stored (shared state or answers
    // file), else rebuilt from its package and its answer table (and stored
    // again); none when neither holds any item.
    std::optional<AnswerItems::Lists> setCurrentAnswer(const QString &asmId, const StuAsmMode &stu,
                                                       const QString &answerFolder);
    static bool hasItems(const AnswerItems::Lists &lists);
    // An upload that ends before it is sent: its text, then the end check.
    void refuse(const QString &name, const QString &text);
    void packed(quint64 id, bool ok, const QStringList &entries);
    void commitOneTask(quint64 id);
    // The network layer has written the whole package.
    void wentOutWhole(quint64 id);
    void answered(quint64 id, const QByteArray &body);
    void failed(quint64 id, const RequestError &error);
    void judgeQueueIsFinish();
    // One upload has ended: true when it was the last, and `comitFinish` has
    // gone out.
    bool endOneUpload();
    // The queue ran empty: the failures that later texts replaced are named
    // again, and the window stays long enough to read them before it hides.
    void endRun();
    // The text of a child whose upload failed, or whose outcome is not known.
    void reportFailure(const QString &name, const QString &text);
    void reportUnknown(const QString &name, const QString &text);
    // Appends an accepted remark to the child's working list of the
    // assignment and saves the lists in its answers file (false when that
    // write failed).
    bool updataMemoryStuAnswer(const QString &asmId, const QString &stuId, const AnswerItems::Item &item);
    void report(const QString &text);

    ModifyMode &m_shareModify;
    DataBase &m_shareDB;
    quint64 m_uploadCount = 0;
    OperationQueue *m_uploadQueue;
    WeakDelegate<comitTaskDelegate> m_delegate;
    WorkQueue m_packQueue;
    QHash<quint64, Upload> m_uploads;
    quint64 m_nextUpload = 1;
    // Counts up whenever an upload is queued: a pending hide that sees
    // another value is withdrawn.
    quint64 m_hideGeneration = 0;
    // The children whose upload failed, and those whose upload's outcome is
    // not known, since the queue last ran empty, in order; and whether the
    // last text was one of theirs.
    QStringList m_failedInRun;
    QStringList m_unknownInRun;
    bool m_lastTextFailed = false;
};
