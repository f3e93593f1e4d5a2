#include "marking/ui/ComitTask.h"

#include "core/ApiUrl.h"
#include "core/DataBase.h"
#include "core/Helper.h"
#include "core/JsonValue.h"
#include "core/Reply.h"
#include "core/RequestOperation.h"
#include "core/StringHelper.h"
#include <QWidget> // before the status bar, whose header needs it
#include "core/ui/CommonStatusBar.h"
#include "marking/AnswerFiling.h"
#include "marking/AnswerItemMode.h"
#include "marking/AnswerPackage.h"
#include "marking/MarkingConversation.h"
#include "marking/ui/comitTaskDelegate.h"
#include "session/ModifyMode.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QThread>
#include <algorithm>

Q_LOGGING_CATEGORY(lcAnswerUpload, "tc.marking.upload")

namespace {

constexpr int kUploadHideDelayMs = 1000;
// How long the window stays after a run in which a child failed.
constexpr int kFailureReadMs = 4000;

bool onMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

ComitTask &ComitTask::shareComit()
{
    static ComitTask *const instance = [] {
        auto *task = new ComitTask;
        if (QCoreApplication *app = QCoreApplication::instance(); app && task->thread() != app->thread())
            task->moveToThread(app->thread());
        return task;
    }();
    return *instance;
}

ComitTask::ComitTask()
    : m_shareModify(ModifyMode::shareModify()), m_shareDB(DataBase::sharedDataBase()),
      m_uploadQueue(new OperationQueue(1, this)), m_packQueue(1)
{}

void ComitTask::setDelegate(comitTaskDelegate *delegate)
{
    m_delegate.set(delegate);
}

comitTaskDelegate *ComitTask::delegate() const
{
    return m_delegate.get();
}

void ComitTask::waitForPacking()
{
    m_packQueue.waitForDone();
}

QString ComitTask::progressText(const QString &name, double progress, int remaining)
{
    const int percent = std::clamp(int(progress * 100), 0, 100);
    return QStringLiteral("正在上传%1作业:%2%！剩余%3个学生待上传！").arg(name).arg(percent).arg(remaining);
}

AnswerItems::Item ComitTask::getCheckIteWithMark(const QString &mark, const AnswerItems::ItemList &items,
                                                 qint64 createTime)
{
    return AnswerItems::remarkItem(mark, AnswerItems::nextAnswerNum(items), createTime);
}

void ComitTask::report(const QString &text)
{
    m_lastTextFailed = false;
    if (comitTaskDelegate *d = delegate())
        d->showComitStatus(text);
}

void ComitTask::reportFailure(const QString &name, const QString &text)
{
    report(text);
    m_failedInRun.append(name);
    m_lastTextFailed = true;
}

void ComitTask::reportUnknown(const QString &name, const QString &text)
{
    report(text);
    m_unknownInRun.append(name);
    m_lastTextFailed = true;
}

void ComitTask::uploadZipFile(const QString &asmId, const QSharedPointer<StuAsmMode> &stu)
{
    if (onMainThread())
        start(asmId, stu, std::nullopt, std::nullopt);
    else
        Dispatch::onMain([this, asmId, stu] { start(asmId, stu, std::nullopt, std::nullopt); }, this);
}

void ComitTask::commitBatchJobs(const QString &asmId, const QSharedPointer<StuAsmMode> &stu, const QString &score,
                                const QString &mark)
{
    if (onMainThread())
        start(asmId, stu, score, mark);
    else
        Dispatch::onMain([this, asmId, stu, score, mark] { start(asmId, stu, score, mark); }, this);
}

std::optional<AnswerItems::Lists> ComitTask::setCurrentAnswer(const QString &asmId, const StuAsmMode &stu,
                                                              const QString &answerFolder)
{
    const QString stuId = stu.stuId;
    const std::optional<AnswerItems::Lists> stored = m_shareModify.stuAnswer(asmId, stuId);
    if (stored && hasItems(*stored))
        return stored;
    // The entry was never saved or its file was lost: the child's answers
    // come back from its package, the teacher's from the answer table.
    const QString table =
        stu.AnsItemTableName.text().isEmpty() ? AnswerFiling::itemTableName(asmId, stuId) : stu.AnsItemTableName.text();
    const AnswerItems::Lists rebuilt =
        MarkingConversation::rebuildLists(AnswerFiling::readAnswerJson(answerFolder, asmId), m_shareDB, table);
    if (!hasItems(rebuilt))
        return std::nullopt;
    qCInfo(lcAnswerUpload) << "answers of" << stuId << "rebuilt from the package and the answer table";
    m_shareModify.storeStuAnswer(asmId, stuId, rebuilt);
    return rebuilt;
}

bool ComitTask::hasItems(const AnswerItems::Lists &lists)
{
    return std::any_of(lists.cbegin(), lists.cend(),
                       [](const AnswerItems::ItemList &items) { return !items.isEmpty(); });
}

bool ComitTask::isQueued(const QString &asmId, const QString &stuId) const
{
    for (const Upload &upload : m_uploads) {
        if (upload.asmId == asmId && upload.package.stuId == stuId)
            return true;
    }
    return false;
}

void ComitTask::start(const QString &asmId, const QSharedPointer<StuAsmMode> &stu, std::optional<QString> score,
                      std::optional<QString> mark)
{
    if (!stu)
        return;
    if (isQueued(asmId, stu->stuId)) {
        // Sending it twice would give the child a second remark.
        qCInfo(lcAnswerUpload) << "already queued:" << stu->stuId.text();
        return;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    Upload upload;
    upload.stu = stu;
    upload.asmId = asmId;
    upload.classId = m_shareModify.selectedClassId;
    upload.name = stu->stuName;

    MarkedPackage::Job &job = upload.package;
    job.asmId = asmId;
    job.stuId = stu->stuId;
    job.answerFolder = StringHelper::getStuAsmDictrity(asmId, stu->stuId, upload.classId);
    job.markingFolder = StringHelper::getSaveZipFile(asmId, stu->stuId, upload.classId);
    job.packagePath =
        job.answerFolder + QLatin1Char('/') + AnswerPackage::markingFolderName(stu->stuId) + QStringLiteral(".zip");
    job.now = now;
    const std::optional<AnswerItems::Lists> lists = setCurrentAnswer(asmId, *stu, job.answerFolder);
    if (!lists) {
        // Never a package without the child's answers: the teacher is told.
        qCWarning(lcAnswerUpload) << "no answers of" << stu->stuId.text() << "on the device; not sent";
        refuse(upload.name, QStringLiteral("学生%1上传失败!-没有找到该学生的答案").arg(upload.name));
        return;
    }
    job.workingList = lists->value(0);
    qCInfo(lcAnswerUpload) << "working list of" << stu->stuId.text() << "holds" << job.workingList.size() << "items";

    if (mark) {
        // Batch marking: the remark joins the copy now, the child's own
        // lists and table only once the server has taken the package.
        stu->beginSendbackTime = QString::number(now);
        const AnswerItems::Item remark = getCheckIteWithMark(*mark, job.workingList, now);
        job.workingList.append(remark);
        upload.remark = remark;
        upload.score = score.value_or(QStringLiteral("0"));
        job.score = *upload.score;
    } else {
        job.score = jsonInt(QJsonValue(stu->score.text())) != 0 ? stu->score.text() : QStringLiteral("0");
    }
    upload.marking = SentMarking::of(job.workingList, job.score);

    const quint64 id = m_nextUpload++;
    m_uploads.insert(id, upload);
    // Counted from the moment it is queued: a quick first upload must not
    // end the run while the next child is still being packed.
    ++m_hideGeneration;
    ++m_uploadCount;
    m_packQueue.async([this, id, job] {
        QStringList entries;
        const bool ok = MarkedPackage::pack(job, &entries);
        Dispatch::onMain([this, id, ok, entries] { packed(id, ok, entries); }, this);
    });
}

void ComitTask::refuse(const QString &name, const QString &text)
{
    ++m_hideGeneration;
    ++m_uploadCount;
    reportFailure(name, text);
    judgeQueueIsFinish();
}

void ComitTask::packed(quint64 id, bool ok, const QStringList &entries)
{
    if (ok) {
        qCInfo(lcAnswerUpload).noquote() << "packed" << entries.join(QStringLiteral(", "));
        commitOneTask(id);
        return;
    }
    // Nothing worth sending: the child stays as it is and is named.
    const Upload upload = m_uploads.take(id);
    reportFailure(upload.name, QStringLiteral("学生%1上传失败!").arg(upload.name));
    judgeQueueIsFinish();
}

void ComitTask::commitOneTask(quint64 id)
{
    const Upload upload = m_uploads.value(id);
    const QUrl url = ApiUrl::action(QStringLiteral("TeacherAssignment"), QStringLiteral("submitAnswerZip"))
                         .raw(QStringLiteral("assignmentId"), upload.asmId)
                         .raw(QStringLiteral("classId"), upload.classId)
                         .raw(QStringLiteral("studentId"), upload.stu->stuId)
                         .raw(QStringLiteral("useUploadFile"), QStringLiteral("0"))
                         .url();
    RequestOperation *op = RequestOperation::postRawFile(
        url, upload.package.packagePath, QStringLiteral("application/x-zip-compressed"), RequestSetting::ShortUncached);
    op->stuId = upload.stu->stuId;
    op->stName = upload.name;
    op->onUploadProgress([this, id, op](qint64 sent, qint64 total) {
        op->progress = total > 0 ? double(sent) / double(total) : 0.0;
        if (total > 0 && sent >= total)
            wentOutWhole(id);
        // Children still being packed are waiting too.
        report(progressText(op->stName, op->progress, int(m_uploadCount)));
    });
    op->onSuccess([this, id](RequestOperation *, const QByteArray &body) { answered(id, body); });
    op->onFailure([this, id](RequestOperation *, const RequestError &error) { failed(id, error); });
    m_uploadQueue->addOperation(op);
}

void ComitTask::wentOutWhole(quint64 id)
{
    const auto it = m_uploads.find(id);
    if (it == m_uploads.end() || it->whole)
        return;
    it->whole = true;
    // Written at once: should the app end before the answer, the server may
    // still hold this package.
    SentMarking::store(m_shareDB, it->asmId, it->package.stuId, it->marking, &it->earlier);
    qCInfo(lcAnswerUpload) << "package of" << it->package.stuId << "went out whole";
}

void ComitTask::answered(quint64 id, const QByteArray &body)
{
    const Upload upload = m_uploads.take(id);
    StuAsmMode &stu = *upload.stu;
    if (Reply::isSuccessText0(Reply::bodyJson(body))) {
        if (!upload.whole)
            SentMarking::store(m_shareDB, upload.asmId, upload.package.stuId, upload.marking);
        stu.beginSendbackTime = QString::number(QDateTime::currentSecsSinceEpoch());
        stu.statusId = QStringLiteral("8");
        if (upload.score)
            stu.score = *upload.score;
        // The sent-back state is stored on its own: a remark that cannot be
        // stored (its table gone) must not take the child's new state with it.
        DataBase::Batch state;
        state.update(stu, AnswerFiling::childTableName(upload.asmId), QStringLiteral("stuId"), stu.stuId);
        bool saved = m_shareDB.runBatch(state).ok;
        if (!saved)
            qCWarning(lcAnswerUpload) << "sent-back state not stored for" << stu.stuId.text();
        if (upload.remark) {
            saved = updataMemoryStuAnswer(upload.asmId, upload.package.stuId, *upload.remark) && saved;
            if (stu.AnsItemTableName.text().isEmpty()) {
                qCWarning(lcAnswerUpload) << "没有AnsItemTableName";
            } else {
                DataBase::Batch remark;
                remark.insert(AnswerItemMode::initwithdic(*upload.remark), stu.AnsItemTableName);
                if (!m_shareDB.runBatch(remark).ok) {
                    qCWarning(lcAnswerUpload) << "remark not stored for" << stu.stuId.text();
                    saved = false;
                }
            }
        }
        // The server has the package either way; a record the device could
        // not keep is named, never passed off as done.
        report(saved ? QStringLiteral("学生%1上成功!").arg(upload.name)
                     : QStringLiteral("学生%1上成功!-保存失败").arg(upload.name));
    } else {
        // The server has answered that it did not take this package.
        if (upload.whole)
            SentMarking::restore(m_shareDB, upload.asmId, upload.package.stuId, upload.earlier);
        reportFailure(upload.name, QStringLiteral("学生%1上传失败!").arg(upload.name));
    }
    judgeQueueIsFinish();
}

void ComitTask::failed(quint64 id, const RequestError &error)
{
    const Upload upload = m_uploads.take(id);
    using E = QNetworkReply::NetworkError;
    // An error status is the server's answer; a refused connection or an
    // unknown host (what the reply tunnel reports of a server it could not
    // reach) never let the package through.
    const bool notTaken =
        error.httpStatus > 0 || error.code == E::ConnectionRefusedError || error.code == E::HostNotFoundError;
    if (upload.whole && notTaken)
        SentMarking::restore(m_shareDB, upload.asmId, upload.package.stuId, upload.earlier);
    // No answer in time to a package that went out whole: the server may
    // well have taken it.
    const bool unknown =
        upload.whole && !notTaken && (error.code == E::TimeoutError || error.code == E::OperationCanceledError);
    // The run's end goes out before the failure, which then stands to the last.
    const bool last = endOneUpload();
    if (unknown) {
        qCInfo(lcAnswerUpload) << "no answer to the whole package of" << upload.package.stuId;
        reportUnknown(upload.name, QStringLiteral("学生%1上传结果未知，请刷新").arg(upload.name));
    } else {
        reportFailure(upload.name, QStringLiteral("学生%1上传失败!-%2").arg(upload.name, error.localizedDescription));
    }
    if (last)
        endRun();
}

bool ComitTask::updataMemoryStuAnswer(const QString &asmId, const QString &stuId, const AnswerItems::Item &item)
{
    AnswerItems::Lists lists = m_shareModify.stuAnswer(asmId, stuId).value_or(AnswerItems::Lists{});
    if (lists.isEmpty())
        lists.append(AnswerItems::ItemList{});
    lists.first().append(item);
    // Saved at once: the remark is part of what the child was sent back with.
    if (m_shareModify.storeStuAnswer(asmId, stuId, lists))
        return true;
    qCWarning(lcAnswerUpload) << "remark of" << stuId << "not saved in the answers file";
    return false;
}

void ComitTask::judgeQueueIsFinish()
{
    if (endOneUpload())
        endRun();
}

bool ComitTask::endOneUpload()
{
    if (m_uploadCount > 0)
        --m_uploadCount;
    if (m_uploadCount != 0)
        return false;
    if (comitTaskDelegate *d = delegate())
        d->comitFinish();
    return true;
}

void ComitTask::endRun()
{
    // The next child's progress takes the line at once, so a failure before
    // the last text went by unread: every child that failed, and every one
    // whose outcome is not known, is named again.
    const qsizetype named = m_failedInRun.size() + m_unknownInRun.size();
    if (named > 1 || (named == 1 && !m_lastTextFailed)) {
        QString summary;
        if (!m_failedInRun.isEmpty())
            summary += QStringLiteral("学生%1上传失败!").arg(m_failedInRun.join(QStringLiteral("、")));
        if (!m_unknownInRun.isEmpty())
            summary += QStringLiteral("学生%1上传结果未知，请刷新").arg(m_unknownInRun.join(QStringLiteral("、")));
        report(summary);
    }
    const int delay = named == 0 ? kUploadHideDelayMs : kFailureReadMs;
    m_failedInRun.clear();
    m_unknownInRun.clear();
    const quint64 generation = m_hideGeneration;
    Dispatch::after(
        delay,
        [this, generation] {
            if (generation == m_hideGeneration)
                CommonStatusBar::shareStatusBar()->hide();
        },
        this);
}
