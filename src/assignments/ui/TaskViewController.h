#pragma once
#include "assignments/AsmMode.h"
#include "assignments/QuestionContent.h"
#include "assignments/StuAsmMode.h"
#include "assignments/ui/ExpandableTableView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BaseViewController.h"

#include <QSharedPointer>

class QLabel;
class QPushButton;
class QTextEdit;
class QuestionPanel;
class RefreshControl;
class StudentGridView;
class TaskHandOver;
class StudentTileModel;
class TaskTitleTableViewCell;

// The task hub of one assignment ("任务批改"): the title row that unfolds
// the task text and the attachments, a panel with the download, upload and
// batch buttons, and a grid with a tile per child of the class who has the
// assignment, showing the child's hand-in state.
//
// Each refresh (when it loads, whenever it is about to appear, on a pull of
// the grid) reads the assignment's two files into the shared state, asks the
// server for the hand-in list (touches are off until the answer), and reads
// the question again. An accepted list is merged with the children table,
// written back to it, sorted, counted into the three queues and saved.
//
// The panel buttons show their queues' counts and colours; what they do,
// and what a tap on a tile does, belong to the marking screens
// (SelectBtn() and didSelectTile() are where they attach).
class TaskViewController : public BaseViewController, public ExpandableTableViewDataSource, public AlertViewDelegate
{
    Q_OBJECT
public:
    enum PanelButton { DownloadButton = 1, UploadButton = 2, BatchButton = 3 };
    static constexpr int kTitleRowHeight = 70;
    static constexpr int kDeleteAlertTag = 2;

    explicit TaskViewController(QWidget *parent = nullptr);
    ~TaskViewController() override;

    // The assignment, set once before the push.
    void SetTmode(const QSharedPointer<AsmMode> &mode);
    QSharedPointer<AsmMode> tMode() const { return m_tMode; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void RefreshPanel();
    // Reads the assignment's two files into the shared state (while the hub
    // holds it).
    void InitData();
    void InitStuPanel();
    void InitTableView();
    void GetAssignmentStudentList();
    void refreshAll();
    qint64 caculateTotalCount() const;
    qint64 caculatefinishedCount() const;
    void sortAsmStu();
    void EnablePanelBtnWithNum();
    void readJsonFile();
    // Redraws the grid from the device: the children table is read once.
    // Tiles that keep their children change at once; a new order of the
    // children is laid out once her finger is off the grid.
    void reloadGrid();
    // Whether the shared state (the open assignment's answers and children,
    // the three queues) is this hub's: from when it loads until another hub
    // loads. A hub that the teacher has left for another one still hears
    // the answers it asked for and files what they say of its own children
    // (their rows, its children-list file), but leaves the shared state, and
    // so every file written from it, to the hub that holds it now.
    bool holdsSharedState() const;

    // The panel buttons (tags 1 download, 2 upload, 3 batch).
    void SelectBtn(int tag);
    // A tap on the tile at `index` of the grid as it shows it: the child
    // shown there (as CollectionArr() holds it).
    void didSelectTile(int index);

    void DeleteTask();
    void doDeleteTask();
    void BackToPre();
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

    // The question panel's parts (the view rows and attachment taps).
    QTextEdit *GetTaskTextView();
    QWidget *GetResourceView();
    void resourceItemTap(int index);

    // ExpandableTableViewDataSource
    int numberOfRows(ExpandableTableView *table, int section) override;
    int numberOfSubRows(ExpandableTableView *table, int section, int row) override;
    int heightForRow(ExpandableTableView *table, int tableRow) override;
    ExpandableTableViewCell *cellForRow(ExpandableTableView *table, int section, int row) override;
    QWidget *cellForSubRow(ExpandableTableView *table, int section, int row, int subRow) override;

    // The children shown, in display order; after an accepted list the very
    // records of ModifyMode::stuAsmListArr.
    const StuAsmModeList &CollectionArr() const { return m_collection; }
    const QuestionContent &jsonDic() const { return m_content; }
    QString questionId() const { return m_content.questionId(); }
    QString ContentText() const { return m_contentText; }

    ExpandableTableView *tableView() const { return m_table; }
    TaskTitleTableViewCell *titleCell() const { return m_titleCell; }
    QWidget *panel() const { return m_panel; }
    QPushButton *panelButton(int tag) const;
    QLabel *panelLabel(int tag) const;
    StudentGridView *grid() const { return m_grid; }
    StudentTileModel *gridModel() const { return m_model; }
    RefreshControl *refreshControl() const { return m_refresh; }
    QuestionPanel *questionPanel() const { return m_question; }
    // The hand-over to marking: pickers, batch marking, marking screens.
    TaskHandOver *handOver() const { return m_handOver; }

Q_SIGNALS:
    // A hand-in list answer has been handled (accepted or not).
    void listHandled();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void listArrived(const QByteArray &body);
    void deleteAnswered(const QByteArray &body, const QByteArray &contentType);
    void setButton(int tag, const QString &title, const QColor &color, bool enabled);
    void layoutPanel();
    // Shows CollectionArr() in the grid.
    void showChildren();
    int screenWidth() const;
    QString assignmentId() const;
    // The children counted for the title row: the shared list while the hub
    // holds it, else its own.
    const StuAsmModeList &countedChildren() const;

    QSharedPointer<AsmMode> m_tMode;
    StuAsmModeList m_collection;
    QuestionContent m_content;
    QString m_contentText;

    ExpandableTableView *m_table = nullptr;
    TaskTitleTableViewCell *m_titleCell = nullptr;
    QWidget *m_subRows[2] = {nullptr, nullptr};
    QWidget *m_panel = nullptr;
    QPushButton *m_buttons[3] = {nullptr, nullptr, nullptr};
    QLabel *m_labels[3] = {nullptr, nullptr, nullptr};
    StudentGridView *m_grid = nullptr;
    StudentTileModel *m_model = nullptr;
    RefreshControl *m_refresh = nullptr;
    QuestionPanel *m_question = nullptr;
    TaskHandOver *m_handOver = nullptr;
    bool m_gridWaiting = false; // a new order waits for her finger to be off the grid
};
