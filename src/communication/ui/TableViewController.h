#pragma once
#include "communication/ui/TalkerDelegate.h"
#include "platform/WeakDelegate.h"
#include "platform/ui/BaseViewController.h"
#include "platform/ui/RefreshControl.h"

#include <QPointer>

class Helper;
class ModifyMode;
class QTableWidget;

// "学生列表": the chat partner picker, one row per child of the selected
// class (ModifyMode::ChatArr), reloaded at every appearance and by pulling
// the list down. Picking a child pops the picker and hands the child to the
// delegate.
//
// A new list that keeps every child in its row updates the rows in place;
// one that puts another child where one was is laid out once her finger is
// off the list (InputGate::whenStill). Until then the rows, and the child a
// tap on a row picks, are those she sees.
class TableViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit TableViewController(TalkerDelegate *delegate, QWidget *parent = nullptr);
    ~TableViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // "refreshother": the spinner stops and the rows are read again.
    void refreshok();
    // Asks for the selected class's partners.
    void InitArr();
    int numberOfRows() const;
    int rowHeight() const;
    void didSelectRow(int row);
    void BackToPre();

    TalkerDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(TalkerDelegate *delegate) { m_delegate.set(delegate); }

    QTableWidget *tableView() const { return m_table; }
    RefreshControl *refreshControl() const { return m_refresh; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void reloadData();

    WeakDelegate<TalkerDelegate> m_delegate;
    Helper *shareHelp = nullptr;
    ModifyMode *shareModify = nullptr;
    QTableWidget *m_table = nullptr;
    QPointer<RefreshControl> m_refresh;
    QList<QSharedPointer<StuMode>> m_rows;
    bool m_moveWaiting = false;
};
