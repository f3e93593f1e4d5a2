/*
 * Acts for the task hub toward marking. The hub forwards its panel buttons and tile taps here, and
 * this object, registered as DownloadHelp's delegate when it is built, receives the download,
 * upload and marking-screen callbacks. It opens pickers and marking screens over the hub. It
 * remembers the child opened last in m_sMode, so NextStuTaskView can step through ModifyMode's
 * stuAsmListArr. When a download finishes, it re-enables the hub and reloads its grid and counts.
 * The hub is held through a QPointer, and the entry points check it before use.
 */
#include "assignments/ui/TaskHandOver.h"

#include "assignments/ui/QuestionPanel.h"
#include "assignments/ui/TaskViewController.h"
#include "core/CommonTools.h"
#include "core/ui/CommonStatusBar.h"
#include "marking/ui/BatchJobsView.h"
#include "marking/ui/CommitTaskView.h"
#include "marking/ui/DownTaskView.h"
#include "marking/ui/DownloadHelp.h"
#include "marking/ui/StuTaskInfViewController.h"
#include "platform/ui/NavigationController.h"
#include "session/ModifyMode.h"

TaskHandOver::TaskHandOver(TaskViewController *hub) : QObject(hub), m_hub(hub)
{
    // From construction on, the shared download helper's reports reach this object.
    DownloadHelp::shareDownloadHelp().setdelegate(this);
}

QWidget *TaskHandOver::GetResourceView(BaseViewController *host, int width)
{
    if (!m_hub || !host)
        return nullptr;
    // One question panel per screen, living with it: what it opens (viewer,
    // player, document) stands over that screen.
    auto *panel = host->findChild<QuestionPanel *>(QString(), Qt::FindDirectChildrenOnly);
    if (!panel)
        panel = new QuestionPanel(host, assignmentId());
    panel->setContent(m_hub->jsonDic());
    return panel->GetResourceView(width);
}

QString TaskHandOver::assignmentId() const
{
    // Empty when the hub is gone or has no assignment record.
    return m_hub && m_hub->tMode() ? QString(m_hub->tMode()->assignmentId) : QString();
}

void TaskHandOver::SelectBtn(int tag)
{
    if (!m_hub)
        return;
    ModifyMode &modify = ModifyMode::shared();
    switch (tag) {
    case 1:
        openDownloadPicker();
        break;
    case 2: {
        // Parented to the hub and given the hub's rect, so it covers the hub. It receives the
        // shared queue of children waiting for upload.
        auto *picker = new CommitTaskView(m_hub->rect(), this, *m_hub->tMode(), modify.TaskWaitUpArr, m_hub);
        picker->show();
        picker->raise();
        break;
    }
    case 3: {
        auto *batch = new BatchJobsView(m_hub->rect(), assignmentId(), this, m_hub);
        batch->show();
        batch->raise();
        break;
    }
    default:
        break;
    }
}

void TaskHandOver::openDownloadPicker()
{
    auto *picker = new DownTaskView(m_hub->rect(), this, m_hub->tMode(), ModifyMode::shared().TaskWaitDownArr, m_hub);
    picker->show();
    picker->raise();
}

void TaskHandOver::didSelectTile(const QSharedPointer<StuAsmMode> &child)
{
    if (!m_hub || !child)
        return;
    // A child that already has marking data on the device for this assignment goes straight to
    // marking, without animation.
    if (ModifyMode::shared().exitInDB(child, assignmentId())) {
        openMarking(child, false);
        return;
    }
    // For assignment type 4, or for a child whose status id is below 4, the tap ends here. For
    // example, status 3 does nothing, while 4 or more opens the download picker.
    if (CommonTools::intValue(m_hub->tMode()->assignmentType) == 4 || CommonTools::intValue(child->statusId) < 4)
        return;
    openDownloadPicker();
}

void TaskHandOver::openMarking(const QSharedPointer<StuAsmMode> &child, bool animated)
{
    NavigationController *nav = m_hub ? m_hub->navigationController() : nullptr;
    if (!nav)
        return;
    // Remembered before the push, so NextStuTaskView can find this child's place in the shared
    // list. The shared selectedStuId is set to the same child.
    m_sMode = child;
    ModifyMode::shared().selectedStuId = child->stuId;
    auto *screen = new StuTaskInfViewController;
    screen->setDelegate(this, m_hub->tMode(), child);
    nav->pushViewController(screen, animated);
}

void TaskHandOver::DownLoadTaskWith(const StuAsmModeList &children)
{
    if (!m_hub)
        return;
    bool any = false;
    // True once any child is selected. With none, the hub stays interactive and nothing is queued.
    for (const auto &child : children)
        any = any || child->Selected;
    if (!any)
        return;
    // The hub stays disabled until downloadFinish turns input back on.
    m_hub->setUserInteractionEnabled(false);
    // The queue passes over a child whose package is still being fetched or
    // unpacked (the hub was left and opened again meanwhile).
    DownloadHelp &queue = DownloadHelp::shareDownloadHelp();
    for (const auto &child : children) {
        if (child->Selected)
            queue.downLoadStuAssignment(child, assignmentId());
    }
}

void TaskHandOver::showDownloadStatus(const QString &text)
{
    CommonStatusBar::shareStatusBar()->showStatusMessage(text);
}

void TaskHandOver::showComitStatus(const QString &text)
{
    CommonStatusBar::shareStatusBar()->showStatusMessage(text);
}

void TaskHandOver::downloadFinish()
{
    if (!m_hub)
        return;
    // Input comes back first. Then the grid and button counts are refreshed, and then the shared
    // answers and hand-in list are rewritten for this assignment.
    m_hub->setUserInteractionEnabled(true);
    m_hub->reloadGrid();
    m_hub->EnablePanelBtnWithNum();
    ModifyMode::shared().updateStuAnswer(assignmentId());
    ModifyMode::shared().updateAsmStuListArr(assignmentId());
}

void TaskHandOver::comitFinish()
{
    if (m_hub)
        m_hub->RefreshPanel();
}

void TaskHandOver::NextStuTaskView()
{
    if (!m_hub)
        return;
    NavigationController *nav = m_hub->navigationController();
    if (!nav)
        return;
    const StuAsmModeList &list = ModifyMode::shared().stuAsmListArr;
    const qsizetype at = list.indexOf(m_sMode);
    // Returns to the hub when the current child is not in the list, is the last one, or the next
    // child has no dataCountDic entry. For example, at index 2 of 5 with child 3 counted, child
    // 3's marking screen is pushed instead.
    if (at < 0 || at + 1 >= list.size() || !ModifyMode::shared().dataCountDic.contains(list.at(at + 1)->stuId)) {
        // Even when returning, m_sMode moves on to the next child if there is one, so sMode names
        // that child.
        if (at >= 0 && at + 1 < list.size())
            m_sMode = list.at(at + 1);
        nav->popToViewController(m_hub, true);
        return;
    }
    openMarking(list.at(at + 1), false);
}
