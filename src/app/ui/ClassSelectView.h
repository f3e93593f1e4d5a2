#pragma once
#include "administration/ClassModel.h"
#include "core/ui/PopupPanelView.h"
#include "platform/WeakDelegate.h"

class ClassSelectedProtocol;
class QPushButton;
class QTableWidget;

// The pop-up that asks the teacher to choose her class ("请选择班级"): a
// dimmed layer over the whole frame with a panel listing the classes, each
// row with a check mark. A tapped row becomes the only selected class, its
// id goes to the delegate and the chooser goes away. A tap on the dimmed
// layer closes it only when a class is remembered ("choseclassId") or when
// there is no class to choose.
class ClassSelectView : public PopupPanelView
{
    Q_OBJECT
public:
    // The delegate is held without ownership; once a delegate that is a
    // QObject is gone it is no longer called.
    ClassSelectView(const QRect &frame, ClassSelectedProtocol *delegate, const ClassModelList &dataArray,
                    QWidget *parent = nullptr);
    ~ClassSelectView() override;

    // A tap on the dimmed layer.
    void controlClick();
    // A tap on a row.
    void didSelectRow(int row);

    ClassModelList dataArray() const { return m_dataArray; }
    void setDataArray(const ClassModelList &dataArray);
    ClassSelectedProtocol *delegate() const;
    void setDelegate(ClassSelectedProtocol *delegate);

    QTableWidget *ClassSelectTableView() const { return table(); }

Q_SIGNALS:
    // The chooser has left the screen.
    void closed();

private:
    void reloadData();
    void dismissChooser();

    ClassModelList m_dataArray;
    WeakDelegate<ClassSelectedProtocol> m_delegate;
};
