/*
 * Drives the assignment list screen. Each appearance or pull requests the class's assignments over
 * a time window, and the answer replaces m_records once the table is still; the table then pulls
 * rows through the data-source methods. Downloads run on this screen's queue, capped at
 * kMaxDownloads, and are registered in the shared QuestionPackageDownloads, whose progress and
 * ended signals reach whichever visible rows show that assignment. A finished download goes
 * through packageArrived, a background unpack, and then unpacked, which stores the record and
 * redraws its rows; a failed one goes to downloadFailed. Every asynchronous callback checks a
 * QPointer to the screen before touching it.
 */
#include "assignments/ui/AssignmentListViewController.h"

#include "assignments/AsmList.h"
#include "assignments/QuestionPackage.h"
#include "assignments/QuestionPackageDownloads.h"
#include "assignments/ui/AssignmentResources.h"
#include "assignments/ui/NewTaskViewController.h"
#include "assignments/ui/TaskListTableViewCell.h"
#include "assignments/ui/TaskViewController.h"
#include "core/DataBase.h"
#include "core/Reply.h"
#include "core/ReplyHandler.h"
#include "core/RequestOperation.h"
#include "core/ui/Common.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/Lifetime.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableView.h"
#include "session/ModifyMode.h"

#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
Q_LOGGING_CATEGORY(lcAsmList, "tc.assignments.list")

const QString kCellIdentifier = QStringLiteral("cellIdentifier");
} // namespace

AssignmentListViewController::AssignmentListViewController(QWidget *parent) : BaseViewController(parent)
{}

AssignmentListViewController::~AssignmentListViewController() = default;

void AssignmentListViewController::viewDidLoad()
{
    // Registered before any picture is looked up below; calls after the first do nothing.
    AssignmentResources::registerResources();
    navigationItem()->setTitle(QStringLiteral("我的任务"));
    Common::SetBackButton(this, &AssignmentListViewController::BackToPre);
    QPushButton *add = Common::GetButtonWithPic(QStringLiteral("NavBtn_new.png"));
    add->setObjectName(QStringLiteral("newTaskButton"));
    connect(add, &QPushButton::clicked, this, &AssignmentListViewController::NewTask);
    navigationItem()->setRightBarButton(add);
    // The queue and signal connections exist, and m_records is empty, before the table is built
    // and first asks for rows.
    InitData();
    InitTable();
}

void AssignmentListViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // Every appearance refetches, so an assignment made on a page pushed from here shows on
    // return.
    RefreshTable();
}

void AssignmentListViewController::viewDidDisappear(bool animated)
{
    BaseViewController::viewDidDisappear(animated);
    // The pull spinner and any status message are taken down so they do not linger over the next
    // screen.
    stopRefreshing();
    ReplyHandler::dismissStatus();
}

void AssignmentListViewController::InitData()
{
    // Makes sure the table exists that unpacked() later writes downloaded records into.
    DataBase::sharedDataBase().createTableWithObject(AsmMode(), AsmMode::tableName());
    // No limit of its own: the cap of five is the screen's.
    m_queue = new OperationQueue(1000, this);
    m_records.clear();
    QuestionPackageDownloads &downloads = QuestionPackageDownloads::shared();
    connect(&downloads, &QuestionPackageDownloads::progress, this, &AssignmentListViewController::showProgress);
    // A download this screen did not start may end while it shows the row.
    connect(&downloads, &QuestionPackageDownloads::ended, this, &AssignmentListViewController::showDownState);
}

void AssignmentListViewController::InitTable()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new TableView(this);
    m_table->setObjectName(QStringLiteral("AsmListTable"));
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    layout->addWidget(m_table);
    m_refresh = new RefreshControl(m_table);
    connect(m_refresh, &RefreshControl::refreshStarted, this, &AssignmentListViewController::RefreshTable);
}

void AssignmentListViewController::RefreshTable()
{
    RequestData();
}

void AssignmentListViewController::RequestData()
{
    // The window starts where it started at the screen's first request and
    // ends now, so that an assignment made since (on the new-assignment page,
    // say) is in every later answer.
    const auto window = AsmList::queryWindow(QDateTime::currentDateTime());
    // Set only on the first request; later requests move only the end.
    if (m_startTime.isEmpty())
        m_startTime = window.first;
    m_endTime = window.second;
    // The reply may arrive after the screen is destroyed; every callback checks this pointer
    // first.
    QPointer<AssignmentListViewController> self(this);
    RequestOperation::get(AsmList::listUrl(ModifyMode::shared().selectedClassId, m_startTime, m_endTime))
        ->setOwner(this)
        ->onSuccess([self](RequestOperation *, const QByteArray &body) {
            if (!self)
                return;
            self->stopRefreshing();
            ReplyHandler::dismissStatus();
            // An empty body stops the spinner but leaves the list as it was, with no message.
            if (body.isEmpty())
                return;
            bool tooLarge = false;
            const auto reply = Reply::packedJson(body, AppSettings::instance().maxUnpackedBytes, &tooLarge);
            if (tooLarge) {
                // Refused for its size: said as a failure, the list as it was.
                ReplyHandler::showTransportFailure(RequestError::replyTooLarge());
                return;
            }
            // Only a sign-in elsewhere stops here; every other outcome goes on to read the
            // records.
            if (ReplyHandler::check(reply) == ReplyHandler::Outcome::SignedInElsewhere)
                return;
            const AsmModeList records = AsmList::records(reply);
            qCInfo(lcAsmList) << "assignment list:" << records.size() << "assignments";
            // A list that comes by itself may put another assignment where
            // she saw one: the rows keep their places while her finger is on
            // the table, and the list as it came is shown once she has let go.
            self->m_table->whenStill(self, [self, records] {
                // Checked again, because waiting for the finger to lift can outlast the screen.
                if (!self)
                    return;
                self->m_records = records;
                self->m_table->reloadData();
            });
        })
        ->onFailure([self](RequestOperation *, const RequestError &error) {
            // The spinner is stopped only while the screen lives, but the failure is shown either
            // way.
            if (self)
                self->stopRefreshing();
            ReplyHandler::showTransportFailure(error);
        })
        ->start();
}

void AssignmentListViewController::stopRefreshing()
{
    if (m_refresh)
        m_refresh->endRefreshing();
}

int AssignmentListViewController::numberOfRows(TableView *)
{
    return int(m_records.size());
}

QString AssignmentListViewController::keyForRow(TableView *, int row)
{
    // Rows outside the list get an empty key instead of an out-of-range read.
    return row >= 0 && row < m_records.size() ? m_records.at(row)->assignmentId.text() : QString();
}

int AssignmentListViewController::heightForRow(TableView *, int)
{
    // Row height scales with screen width: a phone 360 wide gives 360*80/360 = 80, and a pad 1100
    // wide gives 1100*80/550 = 160 (integer division).
    return width() * 80 / (AppSettings::instance().isPad() ? 550 : 360);
}

TableViewCell *AssignmentListViewController::cellForRow(TableView *tableView, int row)
{
    // Every cell under this identifier is made here as a TaskListTableViewCell, which the cast
    // relies on.
    auto *cell = static_cast<TaskListTableViewCell *>(tableView->dequeueReusableCell(kCellIdentifier));
    if (!cell)
        cell = new TaskListTableViewCell(
            kCellIdentifier, QRect(0, 0, tableView->viewport()->width(), heightForRow(tableView, row)), this);
    // Unchecked index: the table is expected to ask only below numberOfRows().
    const QSharedPointer<AsmMode> &record = m_records.at(row);
    cell->setCellWithAsm(*record, row);
    cell->SetCellDownStatus(*record);
    // A running download's progress reaches whichever row shows it.
    const QString id = record->assignmentId;
    QuestionPackageDownloads &downloads = QuestionPackageDownloads::shared();
    if (downloads.contains(id)) {
        const auto [read, expected] = downloads.lastProgress(id);
        // Note the order: expected first, then read.
        cell->SetDownExpecteToRead(float(expected), float(read));
    }
    return cell;
}

void AssignmentListViewController::showProgress(const QString &assignmentId, qint64 read, qint64 expected)
{
    if (!m_table)
        return;
    // Only visible rows are updated; a row scrolled in later gets lastProgress() in cellForRow().
    for (int row : m_table->visibleRows()) {
        auto *cell = static_cast<TaskListTableViewCell *>(m_table->cellForRow(row));
        // Matched by the id the cell holds, not by m_records, so a replaced list cannot misdirect
        // progress.
        if (cell && cell->assignmentId() == assignmentId)
            cell->SetDownExpecteToRead(float(expected), float(read));
    }
}

void AssignmentListViewController::showDownState(const QString &assignmentId)
{
    // Only the rows of that assignment change, where they are: the other
    // rows and a press on one of them stay as they were.
    if (!m_table)
        return;
    for (int row : m_table->visibleRows()) {
        auto *cell = static_cast<TaskListTableViewCell *>(m_table->cellForRow(row));
        // The bounds check covers a list replaced by a shorter one while cells still show old
        // rows.
        if (cell && row < m_records.size() && m_records.at(row)->assignmentId.text() == assignmentId)
            cell->SetCellDownStatus(*m_records.at(row));
    }
}

void AssignmentListViewController::didSelectRow(TableView *, int row)
{
    if (row < 0 || row >= m_records.size())
        return;
    const QSharedPointer<AsmMode> record = m_records.at(row);
    // Without an unpacked package a tap only logs; downloading is started by the row's button
    // through DownLoadAsm().
    if (QuestionPackage::isUnpacked(record->assignmentId)) {
        openAssignment(record);
        return;
    }
    qCInfo(lcAsmList) << "row" << row << "has no unpacked package yet";
}

void AssignmentListViewController::openAssignment(const QSharedPointer<AsmMode> &record)
{
    auto *hub = new TaskViewController;
    hub->SetTmode(record);
    // With no navigation controller nothing else would own the hub, so it is deleted.
    if (NavigationController *nav = navigationController())
        nav->pushViewController(hub, true);
    else
        delete hub;
}

void AssignmentListViewController::DownLoadAsm(int row)
{
    downloadStuAsmSubject(row);
}

void AssignmentListViewController::downloadStuAsmSubject(int row)
{
    // The cap counts only this screen's queue and is checked before the row is validated; the
    // message is posted to the main thread.
    if (m_queue->operationCount() >= kMaxDownloads) {
        Dispatch::onMain([] { ReplyHandler::showError(QStringLiteral("已超过最大下载数！")); });
        return;
    }
    if (row < 0 || row >= m_records.size())
        return;
    // Null when the row is off screen; the record is still marked and the row picks that up when
    // drawn.
    auto *cell = static_cast<TaskListTableViewCell *>(m_table->cellForRow(row));
    const QSharedPointer<AsmMode> record = m_records.at(row);
    const QString id = record->assignmentId;
    QuestionPackageDownloads &downloads = QuestionPackageDownloads::shared();
    if (downloads.contains(id))
        return; // that package is downloading already (perhaps from another list)

    const QuestionPackage::Paths paths = QuestionPackage::paths(id);
    // The package folder is made before the download starts writing into it.
    QDir().mkpath(paths.folder);
    // Marked before redrawing so the row shows the downloading state at once.
    record->setDowning(true);
    if (cell)
        cell->SetCellDownStatus(*record);

    QPointer<AssignmentListViewController> self(this);
    RequestOperation *op = RequestOperation::download(AsmList::packageUrl(*record), paths.package);
    op->setOwner(this)
        ->onDownloadProgress([op, id](qint64, qint64 read, qint64 expected) {
            // Without a length the fraction stays unknown.
            op->progress = expected > 0 ? double(read) / double(expected) : 0.0;
            qCDebug(lcAsmList) << "package" << id << "progress" << op->progress;
            QuestionPackageDownloads::shared().reportProgress(id, read, expected);
        })
        ->onSuccess([self, record](RequestOperation *, const QByteArray &) {
            // With the screen gone, only the shared entry is dropped, so another list can fetch
            // this package again.
            if (self)
                self->packageArrived(record);
            else
                QuestionPackageDownloads::shared().remove(record->assignmentId);
        })
        ->onFailure([self, record](RequestOperation *, const RequestError &) {
            if (self)
                self->downloadFailed(record);
            else
                QuestionPackageDownloads::shared().remove(record->assignmentId);
        });
    // Registered before queueing so that contains() sees it from this point on, across all lists.
    downloads.add(id, op);
    m_queue->addOperation(op);
}

void AssignmentListViewController::packageArrived(const QSharedPointer<AsmMode> &record)
{
    // The row keeps its ring while the package unpacks on a worker; the
    // screen stays alive until the result is in.
    Lifetime::hold(this);
    QPointer<AssignmentListViewController> self(this);
    QuestionPackage::unpackInBackground(QuestionPackage::paths(record->assignmentId), [self, record](bool ok) {
        if (self) {
            self->unpacked(record, ok);
            Lifetime::release(self);
        } else {
            QuestionPackageDownloads::shared().remove(record->assignmentId);
        }
    });
}

void AssignmentListViewController::unpacked(const QSharedPointer<AsmMode> &record, bool ok)
{
    const QString id = record->assignmentId;
    if (ok) {
        // Stored as it is at this moment (still downloading, isDown as last
        // computed), on the database's worker.
        DataBase::Batch batch;
        // Deleting then inserting replaces any stored row for this id; the select only feeds the
        // logged row count.
        batch.deleteRows(AsmMode::tableName(), QStringLiteral("assignmentId"), id)
            .insert(*record, AsmMode::tableName())
            .select(AsmMode::tableName(), AsmMode());
        DataBase::sharedDataBase().runBatchAsync(batch, nullptr, [](const DataBase::BatchResult &result) {
            qCInfo(lcAsmList) << "assignmentList rows:" << result.selections.value(0).size();
        });
        record->setDowning(false);
        record->setDown(true);
    } else {
        ReplyHandler::showError(QStringLiteral("解压失败！"));
        record->setDowning(false);
    }
    // A status of "0" becomes "1" after any unpack attempt, successful or not; other statuses
    // stay.
    if (record->statusId.text() == QLatin1String("0"))
        record->statusId = QStringLiteral("1");
    // Dropped from the shared registry so the package can be fetched again, then the rows are
    // redrawn.
    QuestionPackageDownloads::shared().remove(id);
    showDownState(id);
}

void AssignmentListViewController::downloadFailed(const QSharedPointer<AsmMode> &record)
{
    record->setDowning(false);
    record->setDown(false);
    QuestionPackageDownloads::shared().remove(record->assignmentId);
    showDownState(record->assignmentId);
    (new AlertView(QStringLiteral("作业题目下载失败"), QString(), nullptr, QStringLiteral("确定")))->show();
}

void AssignmentListViewController::BackToPre()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

void AssignmentListViewController::NewTask()
{
    if (NavigationController *nav = navigationController())
        nav->pushViewController(new NewTaskViewController, true);
}
