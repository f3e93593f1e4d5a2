#pragma once
#include "assignments/AsmMode.h"
#include "assignments/StuAsmMode.h"
#include "core/ui/PopupPanelView.h"
#include "platform/WeakDelegate.h"

class QLabel;
class QPushButton;
class QTableWidget;
class comitTaskDelegate;

// The upload chooser ("请选择"): the children whose marking waits for the
// upload, each with a check mark, and three buttons: 反选 (select all /
// invert), 上传 (hand the chosen children to the upload queue and close)
// and 取消. A tap on the dimmed layer closes it without uploading. Children
// of an assignment done alone ("5") or with the parents ("6") start chosen;
// for any other type (broadcast, "4") nothing is chosen and ticks left from
// an earlier chooser are cleared, so a tick always means chosen.
//
// The ticks are the records' `Selected` flags and outlive the chooser.
class CommitTaskView : public PopupPanelView
{
    Q_OBJECT
public:
    // The uploads it starts report to `delegate` (held without ownership).
    CommitTaskView(const QRect &frame, comitTaskDelegate *delegate, const AsmMode &asmMode,
                   const StuAsmModeList &children, QWidget *parent = nullptr);
    ~CommitTaskView() override;

    // The preselection by the assignment's type.
    void InitDateWith(const AsmMode &asmMode);
    // A tap on a row: the child's tick turns over.
    void didSelectRow(int row);
    // The buttons by tag: 1 select all / invert, 2 upload, 3 cancel.
    void SelectBtn(int tag);
    // Hands one child to the upload queue, reporting to this chooser's delegate.
    void UPloadOneTask(const QSharedPointer<StuAsmMode> &child);
    // Shrinks the chooser away (0.2 s) and removes it.
    void removeSelf();

    const StuAsmModeList &DataSource() const { return m_dataSource; }
    const StuAsmModeList &SelectedSource() const { return m_selectedSource; }
    QString assignmentId() const { return m_assignmentId; }
    comitTaskDelegate *delegate() const { return m_delegate.get(); }
    QTableWidget *ComitTableView() const { return table(); }
    QPushButton *BtnSelectedAll() const { return m_btnSelectedAll; }
    QPushButton *BtnStartDownLoad() const { return m_btnStartDownLoad; }
    QPushButton *BtnCancel() const { return m_btnCancel; }
    bool isClosing() const { return m_closing; }

Q_SIGNALS:
    // The chooser has left the screen.
    void closed();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QPushButton *makeButton(int tag, double x, const QString &title, QLabel **label);
    void reloadData();

    StuAsmModeList m_dataSource;
    StuAsmModeList m_selectedSource;
    QString m_assignmentId;
    WeakDelegate<comitTaskDelegate> m_delegate;
    QPushButton *m_btnSelectedAll = nullptr;
    QPushButton *m_btnStartDownLoad = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QLabel *m_btnSelectedAllText = nullptr;
    QLabel *m_btnStartDownLoadText = nullptr;
    QLabel *m_btnCancelText = nullptr;
    bool m_closing = false;
    bool m_closedSent = false;
};
