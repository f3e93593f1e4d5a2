#pragma once
#include "assignments/StuAsmMode.h"
#include "marking/ui/DownDelegate.h"
#include "marking/ui/NoticeDelegate.h"
#include "marking/ui/TaskInfDelegate.h"
#include "marking/ui/comitTaskDelegate.h"

#include <QObject>
#include <QPointer>

class TaskViewController;

// The task hub's side of the hand-over to marking: its panel buttons open
// the download picker, the upload picker and batch marking; a tile opens the
// child's marking screen (or the download picker); the children chosen in
// the picker go to the answer download queue; the queues' texts go to the
// status window, and the grid follows when a queue runs empty; the marking
// screen's "下一个" opens the next child, and its header shows the hub's
// attachment box, opening the attachments over the marking screen.
//
// Owned by the hub (its QObject parent); all on the main thread.
class TaskHandOver : public QObject,
                     public DownDelegate,
                     public NoticeDelegate,
                     public comitTaskDelegate,
                     public TaskInfDelegate
{
    Q_OBJECT
public:
    explicit TaskHandOver(TaskViewController *hub);

    // The panel buttons: 1 download picker, 2 upload picker, 3 batch.
    void SelectBtn(int tag);
    // A tap on the tile of `child` (the hub's record of the child she saw
    // on the tile).
    void didSelectTile(const QSharedPointer<StuAsmMode> &child);

    void DownLoadTaskWith(const StuAsmModeList &children) override;
    void showDownloadStatus(const QString &text) override;
    void downloadFinish() override;
    void showComitStatus(const QString &text) override;
    void comitFinish() override;
    void NextStuTaskView() override;
    QWidget *GetResourceView(BaseViewController *host, int width) override;

    // The child of the marking screen opened last.
    QSharedPointer<StuAsmMode> sMode() const { return m_sMode; }

private:
    void openMarking(const QSharedPointer<StuAsmMode> &child, bool animated);
    void openDownloadPicker();
    QString assignmentId() const;

    QPointer<TaskViewController> m_hub;
    QSharedPointer<StuAsmMode> m_sMode;
};
