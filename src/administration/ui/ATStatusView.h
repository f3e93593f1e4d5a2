#pragma once
#include "administration/ui/ATStatusDelegate.h"
#include "core/StuSelectedMode.h"
#include "core/ui/PopupPanelView.h"
#include "platform/WeakDelegate.h"

#include <QList>

class QTableWidget;

// The status pop-up of one attendance tile: "请选择" over the rows "到园",
// "未到" and "请假", none ticked. A row reports its text with the tile it
// was opened for, then the pop-up closes; the dimmed layer closes it
// without a report.
class ATStatusView : public PopupPanelView
{
    Q_OBJECT
public:
    ATStatusView(const QRect &frame, ATStatusDelegate *delegate, QWidget *parent = nullptr);
    ~ATStatusView() override;

    // The tile that opened the pop-up and the child it showed.
    void SetIndexPath(int row, const QString &userId);
    int ATIndexPath() const { return m_row; }
    QString ATUserId() const { return m_userId; }

    void didSelectRow(int row);
    void removeSelf();

    QList<StuSelectedMode> ATDataSource() const { return m_rows; }
    QTableWidget *ATStatusTableView() const { return table(); }

private:
    void InitDate();
    void reloadData();

    QList<StuSelectedMode> m_rows;
    int m_row = -1;
    QString m_userId;
    WeakDelegate<ATStatusDelegate> m_delegate;
};
