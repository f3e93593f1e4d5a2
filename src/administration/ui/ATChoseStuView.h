#pragma once
#include "administration/ATBatchSelection.h"
#include "administration/ui/ATChoseStuDelegate.h"
#include "core/ui/PopupPanelView.h"
#include "platform/WeakDelegate.h"

class QLabel;
class QPushButton;
class QTableWidget;

// The batch chooser: the day's children with ticks, "全选"/"反选" and
// "取消" at the top, "到园", "未到" and "请假" at the bottom. A status
// button reports the chosen children (possibly none) and closes the
// chooser; "取消" and the dimmed layer close it without a report.
class ATChoseStuView : public PopupPanelView
{
    Q_OBJECT
public:
    // Button tags.
    enum Tag { DaoYuanTag = 1, WeiDaoTag = 2, QingJiaTag = 3, AllTag = 4, CancelTag = 5 };

    ATChoseStuView(const QRect &frame, ATChoseStuDelegate *delegate, const ATStatusModeList &records,
                   QWidget *parent = nullptr);
    ~ATChoseStuView() override;

    void didSelectRow(int row);
    void SelectBtn(int tag);
    void removeSelf();

    ATStatusModeList ATDataSource() const { return m_selection.records(); }
    ATStatusModeList ATSelectedSource() const { return m_selection.chosen(); }
    QPushButton *button(int tag) const;
    QLabel *BtnAllText() const { return m_allText; }
    QTableWidget *ATStuTableView() const { return table(); }

private:
    QPushButton *makeButton(int tag, const QString &text, const QRectF &frame, const QString &background,
                            double labelHeight);
    void reloadData();

    ATBatchSelection m_selection;
    QList<QPushButton *> m_buttons;
    QLabel *m_allText = nullptr;
    WeakDelegate<ATChoseStuDelegate> m_delegate;
};
