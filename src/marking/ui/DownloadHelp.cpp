/*
 * Runs each child's answer download as a job stored in m_jobs under a running id.
 * downLoadStuAssignment builds the job and adds a download request to m_downloadQueue. On success,
 * downloaded either confirms to the server first (status text "4") or goes straight to
 * unzipFileAndReadInfo, which unpacks on m_unpackQueue and posts unpacked back through
 * Dispatch::onMain to file the answers with updateNoteAsm. Each outcome ends in endJob, which
 * drops the job, lowers m_downloadCount and calls judegIsFinish. At zero that reports the end text
 * and, after kHideDelayMs, hides the status bar and tells the delegate, unless m_finishGeneration
 * shows a job was queued meanwhile.
 */
#include "marking/ui/DownloadHelp.h"

#include "core/ApiUrl.h"
#include "core/DataBase.h"
#include "core/Helper.h"
#include "core/RequestOperation.h"
#include "core/StringHelper.h"
#include <QWidget> // before the status bar, whose header needs it
#include "core/ui/CommonStatusBar.h"
#include "marking/AnswerFiling.h"
#include "marking/AnswerPackage.h"
#include "marking/ui/NoticeDelegate.h"
#include "platform/ui/ProgressHUD.h"
#include "session/ModifyMode.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QThread>

// Warnings and the list of unpacked files are logged under this category, so they can be switched
// on or off by its name.
Q_LOGGING_CATEGORY(lcAnswerDownload, "tc.marking.download")

namespace {
// How long, in milliseconds, the end text stays before the status bar hides and the delegate's
// downloadFinish is called.
constexpr int kHideDelayMs = 1000;
}

DownloadHelp &DownloadHelp::shareDownloadHelp()
{
    // A function-local static is initialised once, even when first reached from two threads at the
    // same moment.
    static DownloadHelp *const instance = [] {
        auto *help = new DownloadHelp;
        // moveToThread also moves the object's children, so the download queue goes to the
        // application's thread too. With no application object yet, the instance stays on the
        // thread that made it.
        if (QCoreApplication *app = QCoreApplication::instance(); app && help->thread() != app->thread())
            help->moveToThread(app->thread());
        return help;
    }();
    return *instance;
}

// The three shared objects are held by reference and read on every job. The download queue is
// parented to this object, so it is deleted and moved along with it.
DownloadHelp::DownloadHelp()
    : m_shareModify(ModifyMode::shareModify()), m_shareHelper(Helper::shareHelper()),
      m_shareDB(DataBase::sharedDataBase()), m_downloadQueue(new OperationQueue(1, this)), m_unpackQueue(1)
{}

void DownloadHelp::setdelegate(NoticeDelegate *delegate)
{
    m_delegate.set(delegate);
}

NoticeDelegate *DownloadHelp::delegate() const
{
    return m_delegate.get();
}

QStringList DownloadHelp::getPropertiesFromClass(const Record &prototype)
{
    return prototype.fieldNames();
}

void DownloadHelp::waitForUnpacking()
{
    m_unpackQueue.waitForDone();
}

QString DownloadHelp::progressText(const QString &name, double progress, int remaining)
{
    // int() truncates toward zero and clamp then bounds the result. For example, 0.999 gives 99,
    // 1.2 gives 120 and is clamped to 100, and -0.1 gives -10 and is clamped to 0.
    const int percent = std::clamp(int(progress * 100), 0, 100);
    // The placeholders are filled in order: the child's name, the percentage, then the remaining
    // count.
    return QStringLiteral("正在下载%1作业:%2%！剩余%3个学生未下载！").arg(name).arg(percent).arg(remaining);
}

void DownloadHelp::report(const QString &text)
{
    // With no delegate set, or with the last one gone, the text is dropped.
    if (NoticeDelegate *d = delegate())
        d->showDownloadStatus(text);
}

bool DownloadHelp::downLoadStuAssignment(const QSharedPointer<StuAsmMode> &stu, const QString &asmId)
{
    // Two jobs of one child would write one package while the first unpacks it.
    if (!stu || isQueued(asmId, stu->stuId))
        return false;
    Job job;
    job.stu = stu;
    job.asmId = asmId;
    // The class is taken now, so changing the selected class later does not move this job's folder
    // or its request.
    job.classId = m_shareModify.selectedClassId;
    job.folder = StringHelper::getStuAsmDictrity(asmId, stu->stuId, job.classId);
    job.zipPath = job.folder + QLatin1Char('/') + AnswerPackage::packageName(stu->stuId);
    job.name = stu->stuName;
    QDir().mkpath(job.folder);

    const QUrl url =
        ApiUrl::action(QStringLiteral("TeacherAssignment"), QStringLiteral("downloadAnswerZip"), m_shareHelper.tokenId)
            .raw(QStringLiteral("assignmentId"), asmId)
            .raw(QStringLiteral("classId"), job.classId)
            .raw(QStringLiteral("studentId"), stu->stuId)
            .raw(QStringLiteral("getFull"), QStringLiteral("1"))
            .url();
    // The package is written to zipPath inside the folder made just above.
    RequestOperation *op = RequestOperation::download(url, job.zipPath, RequestSetting::ShortUncached);
    // The child's name and id ride on the request, so the progress text can name the child while
    // it runs.
    op->stName = stu->stuName;
    op->stuId = stu->stuId;

    // Ids start at 1 and only grow, so a child queued again after its job ended gets a new id.
    const quint64 id = m_nextJob++;
    m_jobs.insert(id, job);
    ProgressHUD::showWithStatus(QStringLiteral("正在下载"));

    op->onDownloadProgress([this, op](qint64, qint64 received, qint64 expected) {
        // An unknown or zero size counts as no progress. For example, 512 bytes received of 2048
        // gives 0.25, which reads as "25%".
        op->progress = expected > 0 ? double(received) / double(expected) : 0.0;
        report(progressText(op->stName, op->progress, m_downloadQueue->operationCount()));
    });
    // The callbacks capture only the id; each later step looks the job up again in m_jobs.
    op->onSuccess([this, id](RequestOperation *, const QByteArray &) { downloaded(id); });
    op->onFailure([this, id](RequestOperation *, const RequestError &error) { failed(id, error); });

    // A job queued while the end report of an earlier run is pending
    // withdraws it: that report comes again when this job has ended.
    ++m_finishGeneration;
    // The generation is raised before the request is queued, so any end report already pending is
    // withdrawn before this job can start.
    m_downloadQueue->addOperation(op);
    ++m_downloadCount;
    return true;
}

void DownloadHelp::downloaded(quint64 jobId)
{
    // value() returns a default Job, with a null child, for an id that is no longer stored.
    const Job job = m_jobs.value(jobId);
    // Only a child whose status text is exactly "4" goes through the confirmation request before
    // unpacking.
    if (job.stu && job.stu->statusId.text() == QLatin1String("4"))
        haveGetStuAsm(jobId);
    else
        unzipFileAndReadInfo(jobId);
    // The HUD is dismissed as soon as the next step has been started, whether or not unpacking
    // later succeeds.
    ProgressHUD::dismiss();
}

void DownloadHelp::failed(quint64 jobId, const RequestError &error)
{
    // The job is copied out before endJob removes it, so its name is still there for the report.
    const Job job = m_jobs.value(jobId);
    ProgressHUD::showErrorWithStatus(QStringLiteral("下载失败"));
    report(QStringLiteral("学生%1下载失败!\u2014%2").arg(job.name, error.localizedDescription));
    endJob(jobId);
}

void DownloadHelp::haveGetStuAsm(quint64 jobId)
{
    const Job job = m_jobs.value(jobId);
    const QUrl url = ApiUrl::action(QStringLiteral("TeacherAssignment"), QStringLiteral("confirmDownloadStuAsm"),
                                    m_shareHelper.tokenId)
                         .raw(QStringLiteral("classId"), job.classId)
                         .raw(QStringLiteral("stuId"), job.stu->stuId)
                         .raw(QStringLiteral("assignmentId"), job.asmId)
                         .url();
    // Outside the queue: the next download may start meanwhile.
    RequestOperation::get(url)
        ->onSuccess([this, jobId](RequestOperation *, const QByteArray &) { unzipFileAndReadInfo(jobId); })
        ->onFailure([this, jobId](RequestOperation *, const RequestError &error) {
            // The package stays unfiled; the child is offered again.
            qCWarning(lcAnswerDownload).noquote() << error.description;
            endJob(jobId);
        })
        ->start();
}

void DownloadHelp::unzipFileAndReadInfo(quint64 jobId)
{
    const Job job = m_jobs.value(jobId);
    // The values are copied into locals, so the worker only holds its own strings and never reads
    // m_jobs off the main thread.
    const QString zipPath = job.zipPath, folder = job.folder, stuId = job.stu->stuId, asmId = job.asmId;
    m_unpackQueue.async([this, jobId, zipPath, folder, stuId, asmId] {
        QStringList files;
        const bool ok = AnswerPackage::unpack(zipPath, folder, stuId, &files, asmId);
        // Only the result and the file list cross back to the main thread; the job itself is
        // looked up again there.
        Dispatch::onMain([this, jobId, ok, files] { unpacked(jobId, ok, files); }, this);
    });
}

void DownloadHelp::unpacked(quint64 jobId, bool ok, const QStringList &files)
{
    const Job job = m_jobs.value(jobId);
    // On failure the answers are not filed, and the job still ends.
    if (ok) {
        qCInfo(lcAnswerDownload).noquote()
            << "unpacked" << files.size() << "files:" << files.join(QStringLiteral(", "));
        updateNoteAsm(job.asmId, job.stu, job.folder);
    } else {
        ProgressHUD::showErrorWithStatus(QStringLiteral("解压失败"));
    }
    endJob(jobId);
}

void DownloadHelp::updateNoteAsm(const QString &asmId, const QSharedPointer<StuAsmMode> &stu, const QString &path)
{
    // A job without a child files nothing.
    if (!stu)
        return;
    const AnswerFiling::Result filed = AnswerFiling::file(asmId, *stu, path, m_shareDB);
    // An answer set already held is updated in place; otherwise it is appended. The shared list
    // therefore keeps a single entry for it.
    if (m_shareModify.ExistAnswerMode(*filed.answerSet))
        m_shareModify.UpdateMode(filed.answerSet);
    else
        m_shareModify.DataAnswerDic.append(filed.answerSet);
    // Into the job's own assignment's answers file, whichever hub is open.
    if (!m_shareModify.storeStuAnswer(asmId, stu->stuId, filed.lists))
        qCWarning(lcAnswerDownload) << "answers of" << stu->stuId.text() << "not saved for" << asmId;
}

bool DownloadHelp::isQueued(const QString &asmId, const QString &stuId) const
{
    // A linear scan over the jobs that have not ended, matching both the assignment and the
    // child's id.
    for (const Job &job : m_jobs) {
        if (job.asmId == asmId && job.stu && job.stu->stuId.text() == stuId)
            return true;
    }
    return false;
}

void DownloadHelp::endJob(quint64 jobId)
{
    m_jobs.remove(jobId);
    // Never lets the count drop below zero, even if endJob is reached more times than jobs were
    // queued.
    if (m_downloadCount > 0)
        --m_downloadCount;
    judegIsFinish();
}

void DownloadHelp::judegIsFinish()
{
    if (m_downloadCount != 0)
        return;
    report(QStringLiteral("下载完成，刷新列表..."));
    // For example, job A ends, the count reaches 0, and generation 5 is captured. Job B is queued
    // within the second, which raises the generation to 6. When the timer fires, 5 differs from 6,
    // so nothing happens. When B ends, a fresh report is scheduled under 6.
    const quint64 generation = m_finishGeneration;
    Dispatch::after(
        kHideDelayMs,
        [this, generation] {
            if (generation != m_finishGeneration)
                return;
            CommonStatusBar::shareStatusBar()->hide();
            if (NoticeDelegate *d = delegate())
                d->downloadFinish();
        },
        this);
}
