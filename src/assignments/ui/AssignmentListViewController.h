#pragma once
#include "assignments/AsmMode.h"
#include "assignments/ui/AsmDownloadDelegate.h"
#include "platform/ui/BaseViewController.h"
#include "platform/ui/TableViewDataSource.h"

#include <QString>

class OperationQueue;
class RefreshControl;
class TableView;

// The selected class's assignments ("我的任务"): one row per assignment,
// requested whenever the screen comes into view and on a pull, within a
// query window from the start fixed at the screen's first request to the
// moment of each request. A list that comes while her finger is on the
// table is shown once she has let go; rows it moves take no tap at once. A row's download
// button fetches and unpacks the question package; a downloaded row opens
// the assignment; the right bar button opens the new-assignment page.
//
// At most five package downloads run from one list screen at a time, and no
// package is ever fetched twice at once from any list
// (QuestionPackageDownloads). A download outlives the screen: it keeps the
// screen alive until it has ended.
class AssignmentListViewController : public BaseViewController,
                                     public TableViewDataSource,
                                     public TableViewDelegate,
                                     public AsmDownloadDelegate
{
    Q_OBJECT
public:
    static constexpr int kMaxDownloads = 5;

    explicit AssignmentListViewController(QWidget *parent = nullptr);
    ~AssignmentListViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void InitData();
    void InitTable();
    void RefreshTable();
    void RequestData();

    // TableViewDataSource, TableViewDelegate
    int numberOfRows(TableView *tableView) override;
    int heightForRow(TableView *tableView, int row) override;
    // Each row is named by its assignment's id.
    QString keyForRow(TableView *tableView, int row) override;
    TableViewCell *cellForRow(TableView *tableView, int row) override;
    void didSelectRow(TableView *tableView, int row) override;

    // AsmDownloadDelegate
    void DownLoadAsm(int row) override;
    void downloadStuAsmSubject(int row);

    void BackToPre();
    void NewTask();

    const AsmModeList &AsmListArr() const { return m_records; }
    TableView *AsmListTable() const { return m_table; }
    OperationQueue *downloadOperationQueue() const { return m_queue; }
    RefreshControl *refreshControl() const { return m_refresh; }
    QString requestTaskStartTime() const { return m_startTime; }
    QString requestTaskEndTime() const { return m_endTime; }

private:
    // The one place that opens a downloaded assignment.
    void openAssignment(const QSharedPointer<AsmMode> &record);
    void stopRefreshing();
    void showProgress(const QString &assignmentId, qint64 read, qint64 expected);
    // The rows of the assignment show whether it downloads, or is on the
    // device, as it is now.
    void showDownState(const QString &assignmentId);
    void packageArrived(const QSharedPointer<AsmMode> &record);
    void unpacked(const QSharedPointer<AsmMode> &record, bool ok);
    void downloadFailed(const QSharedPointer<AsmMode> &record);

    AsmModeList m_records;
    TableView *m_table = nullptr;
    RefreshControl *m_refresh = nullptr;
    OperationQueue *m_queue = nullptr;
    QString m_startTime, m_endTime;
};
