#pragma once
#include "assignments/AsmMode.h"
#include "assignments/StuAsmMode.h"
#include "core/ui/PopupPanelView.h"
#include "marking/ui/DownDelegate.h"
#include "platform/WeakDelegate.h"

class QLabel;
class QPushButton;
class QTableWidget;

// The pop-up over the task hub in which the teacher picks the children whose
// answer packages are to be fetched: "请选择", the hub's download list with a
// tick per child (all ticked at first), and "反选", "下载" and "取消". The
// ticks are the records' own `Selected` flags. "下载" hands the selection to
// the delegate and closes; "取消" and the dimmed background close without.
class DownTaskView : public PopupPanelView
{
    Q_OBJECT
public:
    enum Tag { InvertTag = 1, DownloadTag = 2, CancelTag = 3 };

    DownTaskView(const QRect &frame, DownDelegate *delegate, const QSharedPointer<AsmMode> &task,
                 const StuAsmModeList &children, QWidget *parent = nullptr);
    ~DownTaskView() override;

    void InitDateWith(const AsmMode &task);
    void SelectBtn(int tag);
    void didSelectRow(int row);
    void removeSelf();

    const StuAsmModeList &DataSource() const { return m_dataSource; }
    const StuAsmModeList &SelectedData() const { return m_selectedData; }
    QPushButton *button(int tag) const { return m_buttons.value(tag - 1); }
    QTableWidget *StuTableView() const { return table(); }

private:
    QPushButton *makeButton(int tag, const QString &text, double x);
    void reloadData();

    WeakDelegate<DownDelegate> m_delegate;
    StuAsmModeList m_dataSource;
    StuAsmModeList m_selectedData;
    QList<QPushButton *> m_buttons;
};
