/*
 * Runs the task hub screen for one assignment. It shows a one-row expandable table whose head row
 * describes the assignment and whose two sub-rows show the question text and the attachments. The
 * table's footer is a panel with three queue buttons above the grid of children. Loading and every
 * appearance call RefreshPanel, which reloads local answers into ModifyMode, requests the hand-in
 * list and rereads the question file. The list's answer is merged with device data, sorted, and
 * sent to the button counts, the title row and the grid. ModifyMode's shared state belongs to the
 * hub that loaded last; any other hub keeps to its own m_collection.
 */
#include "assignments/ui/TaskViewController.h"

#include "assignments/HandInList.h"
#include "assignments/ui/AssignmentResources.h"
#include "assignments/ui/QuestionPanel.h"
#include "assignments/ui/StudentGridView.h"
#include "assignments/ui/StudentTileModel.h"
#include "assignments/ui/TaskHandOver.h"
#include "assignments/ui/TaskTitleTableViewCell.h"
#include "core/ApiUrl.h"
#include "core/Helper.h"
#include "core/Reply.h"
#include "core/ReplyHandler.h"
#include "core/RequestOperation.h"
#include "core/DataBase.h"
#include "core/ui/Common.h"
#include "marking/MarkingConversation.h"
#include "platform/AppSettings.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshControl.h"
#include "session/ModifyMode.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

namespace {
Q_LOGGING_CATEGORY(lcHub, "tc.assignments.hub")

const QColor kPanelGrey(238, 238, 238);
const QColor kLightGrey(170, 170, 170);
const QColor kDownloadColour(254, 116, 114);
const QColor kUploadColour(143, 195, 31);
const QColor kBatchColour(135, 194, 208);
// Every panel button is 90×30.
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 30;
// The grid starts 50 pixels below the panel's top, under the buttons.
constexpr int kGridTop = 50;

// The hub that loaded last: the shared state is its.
QPointer<const TaskViewController> &sharedStateHolder()
{
    // A QPointer, so it reads null once that hub is destroyed. From then until the next
    // viewDidLoad, no hub holds the state.
    static QPointer<const TaskViewController> holder;
    return holder;
}

} // namespace

TaskViewController::TaskViewController(QWidget *parent) : BaseViewController(parent)
{
    setObjectName(QStringLiteral("taskHub"));
}

TaskViewController::~TaskViewController() = default;

void TaskViewController::SetTmode(const QSharedPointer<AsmMode> &mode)
{
    m_tMode = mode;
}

QString TaskViewController::assignmentId() const
{
    return m_tMode ? m_tMode->assignmentId.text() : QString();
}

int TaskViewController::screenWidth() const
{
    // Width of the hub's own window, then of the current window, then the configured size.
    if (const AppWindow *window = AppWindow::forWidget(this))
        return window->width();
    if (const AppWindow *window = AppWindow::current())
        return window->width();
    return AppSettings::instance().effectiveSize().width();
}

// ------------------------------------------------------------ set-up

void TaskViewController::viewDidLoad()
{
    AssignmentResources::registerResources();
    // An empty record is made when none was set, so later code can dereference m_tMode.
    if (!m_tMode)
        m_tMode = QSharedPointer<AsmMode>::create();
    navigationItem()->setTitle(QStringLiteral("任务批改"));
    QPushButton *remove = Common::GetButtonWithPic(QStringLiteral("But_Delete.png"));
    remove->setObjectName(QStringLiteral("deleteButton"));
    connect(remove, &QPushButton::clicked, this, &TaskViewController::DeleteTask);
    navigationItem()->setRightBarButton(remove);
    Common::SetBackButton(this, &TaskViewController::BackToPre);

    m_question = new QuestionPanel(this, assignmentId());
    m_handOver = new TaskHandOver(this); // the answer download queue reports here
    // The app's audio plays through the movie player's own output; there is
    // no session category to set here.
    sharedStateHolder() = this;
    InitData();
    // The panel must exist before InitTableView makes it the footer. RefreshPanel comes last, once
    // the grid and the table exist.
    InitStuPanel();
    InitTableView();
    RefreshPanel();
}

void TaskViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // Runs on every appearance, including the return from a marking screen.
    RefreshPanel();
}

void TaskViewController::RefreshPanel()
{
    InitData();
    GetAssignmentStudentList();
    readJsonFile();
    // Ends a pull-to-refresh right after the request starts, without waiting for the answer.
    if (m_refresh)
        m_refresh->endRefreshing();
}

bool TaskViewController::holdsSharedState() const
{
    return sharedStateHolder() == this;
}

void TaskViewController::InitData()
{
    // A hub left for another one (an upload run it started asks it to
    // refresh) does not take the shared state back from the open hub.
    if (!holdsSharedState())
        return;
    ModifyMode &state = ModifyMode::shared();
    // Local answers are read first. Rows caught up from the database are written back only when
    // something changed. The student list comes last.
    state.getLocalStuAnswer(assignmentId());
    if (MarkingConversation::catchUpWithRows(state.dataCountDic, DataBase::sharedDataBase(), assignmentId()))
        state.updateStuAnswer(assignmentId());
    state.getStuList(assignmentId());
}

void TaskViewController::InitStuPanel()
{
    m_panel = new QWidget;
    m_panel->setObjectName(QStringLiteral("taskPanel"));
    m_panel->setAutoFillBackground(true);
    QPalette pal = m_panel->palette();
    pal.setColor(QPalette::Window, kPanelGrey);
    m_panel->setPalette(pal);

    const QStringList titles{QStringLiteral("下载"), QStringLiteral("上传"), QStringLiteral("批量处理")};
    // Tags run from DownloadButton to BatchButton and are used as tag − 1 into the three titles,
    // m_buttons and m_labels.
    for (int tag = DownloadButton; tag <= BatchButton; ++tag) {
        auto *button = new QPushButton(m_panel);
        button->setObjectName(QStringLiteral("panelButton%1").arg(tag));
        button->setFocusPolicy(Qt::NoFocus);
        auto *label = new QLabel(titles.at(tag - 1), button);
        label->setAlignment(Qt::AlignCenter);
        // Clicks pass through to the button underneath.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font;
        font.setPixelSize(16);
        label->setFont(font);
        QPalette labelPal = label->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            labelPal.setColor(group, QPalette::WindowText, Qt::white);
        label->setPalette(labelPal);
        // Inside the button the label would paint with the button's text role.
        label->setForegroundRole(QPalette::WindowText);
        label->setGeometry(0, 0, kButtonWidth, kButtonHeight);
        m_buttons[tag - 1] = button;
        m_labels[tag - 1] = label;
        connect(button, &QPushButton::clicked, this, [this, tag] { SelectBtn(tag); });
        // Grey and enabled until the first count sets the real state.
        setButton(tag, titles.at(tag - 1), kLightGrey, true);
    }

    const int s = screenWidth();
    // 7/24 of the screen width wide and 1/10 high. For example, a 720-wide screen gives 210×72
    // tiles.
    m_grid = new StudentGridView(QSize(s * 7 / 24, s / 10), m_panel);
    m_grid->setObjectName(QStringLiteral("studentGrid"));
    m_model = new StudentTileModel(m_grid);
    m_grid->setModel(m_model);
    connect(m_grid, &QListView::clicked, this, [this](const QModelIndex &index) { didSelectTile(index.row()); });
    m_refresh = new RefreshControl(m_grid);
    // A pull past the grid's top runs the same RefreshPanel as an appearance.
    connect(m_refresh, &RefreshControl::refreshStarted, this, &TaskViewController::RefreshPanel);
    layoutPanel();
}

void TaskViewController::InitTableView()
{
    m_table = new ExpandableTableView(this);
    m_table->setObjectName(QStringLiteral("taskTable"));
    m_table->setGeometry(rect());
    m_table->setDataSource(this);
    // The panel becomes the table's footer.
    m_table->setTableFooterView(m_panel);
}

void TaskViewController::layoutPanel()
{
    if (!m_panel)
        return;
    const int w = width(), h = height();
    m_panel->resize(w, h);
    // The first two buttons sit at x 5 and x 105. The third sits 95 from the right edge, so at x
    // 265 on a 360-wide hub.
    m_buttons[0]->setGeometry(5, 10, kButtonWidth, kButtonHeight);
    m_buttons[1]->setGeometry(5 + kButtonWidth + 10, 10, kButtonWidth, kButtonHeight);
    m_buttons[2]->setGeometry(w - 95, 10, kButtonWidth, kButtonHeight);
    // Down to the bottom of the screen while the title row is folded.
    m_grid->setGeometry(0, kGridTop, w, std::max(0, h - kGridTop - kTitleRowHeight));
}

void TaskViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    layoutPanel();
    // The table always fills the hub.
    if (m_table)
        m_table->setGeometry(rect());
}

// ------------------------------------------------------------ the hand-in list

void TaskViewController::GetAssignmentStudentList()
{
    if (!m_tMode)
        return;
    const QUrl url =
        ApiUrl::action(QStringLiteral("TeacherAssignment"), QStringLiteral("getStuAsmList"), Helper::shared().tokenId)
            .raw(QStringLiteral("assignmentId"), m_tMode->assignmentId)
            .raw(QStringLiteral("classId"), m_tMode->classId)
            .url();
    // listArrived turns input back on as its first steps, so every one of its paths re-enables it.
    setUserInteractionEnabled(false);
    // setOwner and the QPointer together keep callbacks from reaching a destroyed hub.
    QPointer<TaskViewController> self(this);
    RequestOperation::get(url, RequestSetting::Short)
        ->setOwner(this)
        ->onSuccess([self](RequestOperation *, const QByteArray &body) {
            if (self)
                self->listArrived(body);
        })
        ->onFailure([self](RequestOperation *, const RequestError &error) {
            if (!self)
                return;
            self->setUserInteractionEnabled(true);
            ReplyHandler::showTransportFailure(error);
            // listHandled is emitted on every path, success or failure.
            Q_EMIT self->listHandled();
        })
        ->start();
}

void TaskViewController::listArrived(const QByteArray &body)
{
    ReplyHandler::dismissStatus();
    setUserInteractionEnabled(true);
    bool tooLarge = false;
    const std::optional<QJsonValue> reply =
        Reply::packedJson(body, AppSettings::instance().maxUnpackedBytes, &tooLarge);
    // An answer over maxUnpackedBytes ends here and leaves the shown children as they were.
    if (tooLarge) {
        // Refused for its size: said as a failure; the children shown stay.
        ReplyHandler::showTransportFailure(RequestError::replyTooLarge());
        Q_EMIT listHandled();
        return;
    }
    const ReplyHandler::Outcome outcome = ReplyHandler::check(reply);
    // These outcomes leave the children as they were. A ServerError outcome goes on.
    if (outcome == ReplyHandler::Outcome::SignedInElsewhere || outcome == ReplyHandler::Outcome::NotJson) {
        Q_EMIT listHandled();
        return;
    }
    const QJsonValue list = Reply::object(reply).value(QStringLiteral("assignList"));
    // A missing or non-array assignList also leaves the children untouched.
    if (!list.isArray()) {
        Q_EMIT listHandled();
        return;
    }

    ModifyMode &state = ModifyMode::shared();
    const QList<HandInList::MergedChild> merged =
        HandInList::mergeWithDevice(list.toArray(), state.SelectClassStudentList, assignmentId());
    for (const HandInList::MergedChild &child : merged) {
        // A held-back child is only logged here.
        if (child.heldBack)
            qCInfo(lcHub) << "child" << child.record->stuId.text()
                          << "sent back at the server; newer marking on the device stays waiting for upload";
    }
    // Only the children to be shown become m_collection. The shared list takes them only while
    // this hub holds the shared state.
    m_collection = HandInList::shownChildren(merged);
    if (holdsSharedState())
        state.stuAsmListArr = m_collection;
    qCInfo(lcHub) << "hand-in list:" << merged.size() << "entries," << m_collection.size() << "children shown";
    refreshAll();
    // "服务器异常" stays up; the list of the same answer is used all the same.
    if (outcome != ReplyHandler::Outcome::ServerError)
        ReplyHandler::dismissStatus();
    Q_EMIT listHandled();
}

void TaskViewController::refreshAll()
{
    // Counts come first, then the sort, then the title row, the stored answers and the grid.
    EnablePanelBtnWithNum();
    sortAsmStu();
    // Without a title cell from the table, the class line waits for a later refresh.
    if (TaskTitleTableViewCell *cell =
            m_table ? static_cast<TaskTitleTableViewCell *>(m_table->cellForRow(0, 0)) : nullptr) {
        cell->SetTextStatus(caculatefinishedCount(), caculateTotalCount(), *m_tMode,
                            ModifyMode::shared().GetselectedClassName());
    }
    ModifyMode &state = ModifyMode::shared();
    if (holdsSharedState()) {
        state.updateStuAnswer(assignmentId());
        state.updateAsmStuListArr(assignmentId());
    } else {
        // The shared answers are another hub's by now: this assignment's
        // answers file already holds what this hub read from it.
        state.updateAsmStuListArr(assignmentId(), m_collection);
    }
    reloadGrid();
}

const StuAsmModeList &TaskViewController::countedChildren() const
{
    // Counts use the shared list while this hub holds it, and its own collection otherwise.
    return holdsSharedState() ? ModifyMode::shared().stuAsmListArr : m_collection;
}

qint64 TaskViewController::caculateTotalCount() const
{
    return HandInList::totalCount(countedChildren());
}

qint64 TaskViewController::caculatefinishedCount() const
{
    return HandInList::finishedCount(countedChildren());
}

void TaskViewController::sortAsmStu()
{
    // Sorts m_collection in place.
    HandInList::sortAsmStu(m_collection);
    // One list with the shared state: its order follows.
    if (holdsSharedState())
        ModifyMode::shared().stuAsmListArr = m_collection;
}

void TaskViewController::EnablePanelBtnWithNum()
{
    ModifyMode &state = ModifyMode::shared();
    qsizetype down = 0, up = 0, batch = 0;
    if (holdsSharedState()) {
        // Fills the shared wait queues from this hub's collection. The counts are their sizes.
        state.UpdateDownStateArr(m_collection, assignmentId());
        down = state.TaskWaitDownArr.size();
        up = state.TaskWaitUpArr.size();
        batch = state.TaskWaitBatchArr.size();
    } else {
        // The queues are the open hub's: this one counts its own.
        const ModifyMode::WaitQueues queues = state.sortIntoQueues(m_collection, assignmentId());
        down = queues.down.size();
        up = queues.up.size();
        batch = queues.batch.size();
    }
    // Each button is coloured and enabled only when its queue is non-empty. For example, 3
    // children waiting gives "待下载:3" in the download colour.
    setButton(DownloadButton, QStringLiteral("待下载:%1").arg(down), down > 0 ? kDownloadColour : kLightGrey, down > 0);
    setButton(UploadButton, QStringLiteral("待上传:%1").arg(up), up > 0 ? kUploadColour : kLightGrey, up > 0);
    setButton(BatchButton, QStringLiteral("批量批改"), batch > 0 ? kBatchColour : kLightGrey, batch > 0);
}

void TaskViewController::setButton(int tag, const QString &title, const QColor &color, bool enabled)
{
    // Unlike panelButton, setButton does not check tag: it must be one of the three button tags.
    QPushButton *button = m_buttons[tag - 1];
    m_labels[tag - 1]->setText(title);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: none; border-radius: 4px; }").arg(color.name()));
    button->setProperty("colour", color);
    button->setEnabled(enabled);
}

QPushButton *TaskViewController::panelButton(int tag) const
{
    return tag >= DownloadButton && tag <= BatchButton ? m_buttons[tag - 1] : nullptr;
}

QLabel *TaskViewController::panelLabel(int tag) const
{
    return tag >= DownloadButton && tag <= BatchButton ? m_labels[tag - 1] : nullptr;
}

void TaskViewController::reloadGrid()
{
    if (!m_model)
        return;
    // The same children in the same order are updated at once, without waiting.
    if (m_model->showsInOrder(m_collection)) {
        showChildren();
        return;
    }
    // An answer that re-sorts the children moves the tiles under her
    // finger: they keep their places while she presses the grid, and the
    // order of the list as it is then is laid out once she has let go.
    if (m_gridWaiting)
        return;
    m_gridWaiting = true;
    const QPointer<TaskViewController> self(this);
    InputGate::whenStill(m_grid, this, [self] {
        if (!self)
            return;
        self->m_gridWaiting = false;
        self->showChildren();
    });
}

void TaskViewController::showChildren()
{
    ModifyMode &state = ModifyMode::shared();
    // The child rows are read once and used for each child's lookup. hasRow runs parallel to
    // m_collection.
    const ModifyMode::ChildRows rows = state.childRows(assignmentId());
    QList<bool> hasRow;
    hasRow.reserve(m_collection.size());
    for (const auto &child : std::as_const(m_collection))
        hasRow.append(!state.exitInDB(child, rows).isNull());
    m_model->setChildren(m_collection, hasRow);
}

void TaskViewController::SelectBtn(int tag)
{
    qCDebug(lcHub) << "panel button" << tag;
    if (m_handOver)
        m_handOver->SelectBtn(tag);
}

void TaskViewController::didSelectTile(int index)
{
    // The child she saw on the tile: the grid may still show the order it
    // had while a newer list waits for her finger to be off it.
    const QSharedPointer<StuAsmMode> shown = m_model ? m_model->childAt(index) : nullptr;
    // childAt gives null for a row out of range.
    if (!shown)
        return;
    qCDebug(lcHub) << "tile" << index << "child" << shown->stuId.text();
    // The hub's own record of that child, which the marking screen changes.
    QSharedPointer<StuAsmMode> child = shown;
    // Matched by the id's text. With no match, the tile's own record is used.
    for (const auto &listed : std::as_const(m_collection)) {
        if (listed && listed->stuId.text() == shown->stuId.text()) {
            child = listed;
            break;
        }
    }
    if (m_handOver)
        m_handOver->didSelectTile(child);
}

// ------------------------------------------------------------ the question

void TaskViewController::readJsonFile()
{
    // Reread on every refresh.
    m_content = QuestionContent::read(assignmentId());
    if (m_question)
        m_question->setContent(m_content);
    // With no question id, m_contentText keeps its previous value.
    if (!m_content.questionId().isEmpty()) {
        // A page that cannot be read leaves the text as it was.
        if (const auto text =
                QuestionContent::pageText(QuestionContent::pagePath(assignmentId(), m_content.questionId())))
            m_contentText = *text;
    }
    // Reloading the table lets the row heights follow the new text and attachments.
    if (m_table)
        m_table->reloadData();
}

QTextEdit *TaskViewController::GetTaskTextView()
{
    // Needs m_question, which viewDidLoad creates.
    return m_question->GetTaskTextView(m_contentText, width(), screenWidth());
}

QWidget *TaskViewController::GetResourceView()
{
    return m_question->GetResourceView(width());
}

void TaskViewController::resourceItemTap(int index)
{
    m_question->resourceItemTap(index);
}

int TaskViewController::numberOfRows(ExpandableTableView *, int)
{
    // A single head row, which unfolds into two sub-rows.
    return 1;
}

int TaskViewController::numberOfSubRows(ExpandableTableView *, int, int)
{
    return 2;
}

int TaskViewController::heightForRow(ExpandableTableView *, int tableRow)
{
    switch (tableRow) {
    case 0:
        return kTitleRowHeight;
    case 1:
        // Text height plus 10, capped at 70, then 10 more. For example, a 90-pixel text gives 80,
        // and a 30-pixel text gives 50.
        return std::min(QuestionPanel::textHeight(m_contentText, width()) + 10, 70) + 10;
    case 2:
        // Follows the number of attachments.
        return QuestionPanel::resourceViewHeight(int(m_content.resources().size())) + 10;
    default:
        return kTitleRowHeight;
    }
}

ExpandableTableViewCell *TaskViewController::cellForRow(ExpandableTableView *, int, int)
{
    // One title cell is built on first use and reused by every call. The "TeaCell" identifier
    // makes it lay out its views.
    if (!m_titleCell)
        m_titleCell = new TaskTitleTableViewCell(QStringLiteral("TeaCell"), QRect(0, 0, width(), kTitleRowHeight));
    m_titleCell->SetTaskInf(*m_tMode);
    // Set on every call, since the cell's constructor leaves it false.
    m_titleCell->isExpandable = true;
    return m_titleCell;
}

QWidget *TaskViewController::cellForSubRow(ExpandableTableView *, int, int, int subRow)
{
    // Sub-row 1 uses slot 0 for the text. Any other sub-row uses slot 1 for the attachments.
    QWidget *&cell = m_subRows[subRow == 1 ? 0 : 1];
    if (!cell) {
        cell = new QWidget;
        cell->setObjectName(QStringLiteral("TeaTableViewCell%1").arg(subRow));
        cell->setAutoFillBackground(true);
        QPalette pal = cell->palette();
        pal.setColor(QPalette::Window, Qt::white);
        cell->setPalette(pal);
    }
    // Built anew from the current state every time.
    const QList<QWidget *> old = cell->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Old content is hidden and unparented at once, so it leaves the cell immediately. deleteLater
    // defers the deletion to the event loop.
    for (QWidget *view : old) {
        view->hide();
        view->setParent(nullptr);
        view->deleteLater();
    }
    // Sub-row 1 gets the question text view, and any other sub-row gets the attachment view.
    QWidget *content = subRow == 1 ? static_cast<QWidget *>(GetTaskTextView()) : GetResourceView();
    content->setParent(cell);
    content->show();
    return cell;
}

// ------------------------------------------------------------ deletion and back

void TaskViewController::DeleteTask()
{
    auto *alert = new AlertView(QString(), QStringLiteral("确定删除该任务？"), this, QStringLiteral("否"),
                                {QStringLiteral("是")});
    // The tag lets alertViewClickedButtonAtIndex tell this alert apart.
    alert->setTag(kDeleteAlertTag);
    alert->show();
}

void TaskViewController::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    // Only the delete alert's "是" at index 1 deletes. "否" at index 0 does nothing.
    if (alert->tag() == kDeleteAlertTag && buttonIndex == 1)
        doDeleteTask();
}

void TaskViewController::doDeleteTask()
{
    const QUrl url(ApiUrl::page(QStringLiteral("mobile/TeacherAssignment.action?deleteAssignment")));
    QPointer<TaskViewController> self(this);
    RequestOperation::postForm(
        url, {{QStringLiteral("tokenId"), Helper::shared().tokenId}, {QStringLiteral("asmId"), assignmentId()}},
        RequestSetting::Short)
        ->setOwner(this)
        ->onSuccess([self](RequestOperation *op, const QByteArray &body) {
            if (self)
                self->deleteAnswered(body, op->contentType());
        })
        ->onFailure([](RequestOperation *, const RequestError &error) { ReplyHandler::showError(error.description); })
        ->start();
}

void TaskViewController::deleteAnswered(const QByteArray &body, const QByteArray &contentType)
{
    const QJsonObject reply = Reply::object(Reply::textJson(body, contentType));
    // Only a result of "ok" counts as deleted. Any other result shows "删除失败".
    if (reply.value(QStringLiteral("result")).toString() == QLatin1String("ok")) {
        qCInfo(lcHub) << "assignment deleted at the server";
        BackToPre();
    } else {
        ReplyHandler::showError(QStringLiteral("删除失败"));
    }
}

void TaskViewController::BackToPre()
{
    // Pops only when this hub is on top, so an answer arriving after the user has left does not
    // pop another screen.
    if (NavigationController *nav = navigationController(); nav && nav->topViewController() == this)
        nav->popViewController(false);
}
