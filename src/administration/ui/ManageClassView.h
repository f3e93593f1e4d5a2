#pragma once
#include "administration/ClassModel.h"
#include "core/ui/PopupPanelView.h"
#include "platform/WeakDelegate.h"

class ManageClassDelegate;
class ModifyMode;
class QPushButton;
class QTableWidget;

// The class drop-down under the home screen's title: one row per class of
// the teacher with its name and a "管理班级" button. A row hands its class
// id to the delegate, the button its class; after either the drop-down tries
// to close. It closes only when a class is remembered ("choseclassId") or
// when it has no class to offer, so a teacher who has never chosen a class
// picks one first.
class ManageClassView : public PopupPanelView
{
    Q_OBJECT
public:
    // Built at (0, 0) with the frame's size; the delegate is held without
    // ownership (a delegate that is a QObject is not called once gone).
    ManageClassView(const QRect &frame, ManageClassDelegate *delegate, const ClassModelList &dataArray,
                    QWidget *parent = nullptr);
    ~ManageClassView() override;

    // Marks the drop-down shown or not and rebuilds its rows from the
    // teacher's current classes. The caller adds it to a view.
    void show(bool shown);
    using QWidget::show;
    bool ishow() const { return m_show; }
    // Leaves the screen when allowed (see above); otherwise nothing changes.
    void removeSelf();

    // A row tap and a row button's tap.
    void didSelectRow(int row);
    void ManageClass(QPushButton *sender);

    ManageClassDelegate *delegate() const;
    void setDelegate(ManageClassDelegate *delegate);

    ClassModelList CNDataSource() const { return m_rows; }
    QTableWidget *MClassTableView() const { return table(); }

private:
    void reloadData();

    ModifyMode *shareModify;
    ClassModelList m_rows;
    bool m_show = false;
    WeakDelegate<ManageClassDelegate> m_delegate;
};
