#pragma once
#include "administration/ClassModel.h"
#include "core/ui/PopupPanelView.h"
#include "platform/WeakDelegate.h"

class QPushButton;

// The notice composer's side of the class chooser.
class ChoseClassDelegate
{
public:
    virtual ~ChoseClassDelegate() = default;
    // The ticked classes, in the order they were ticked.
    virtual void GetSelectedClass(const ClassModelList &classes) = 0;
};

// The multi-select class chooser "请选择班级": a grey veil over the whole
// composer with a panel listing the classes, each with its tick, and the
// buttons "全选", "完成" and "取消". "完成" hands the ticked classes to the
// delegate (and does nothing while none is ticked); "取消" and a tap on the
// veil close it without a choice. It closes by shrinking to a tenth of its
// size in 0.2 s, then removes itself.
class ChoseNotiClassView : public PopupPanelView
{
    Q_OBJECT
public:
    ChoseNotiClassView(const QRect &frame, ChoseClassDelegate *delegate, const ClassModelList &classes,
                       QWidget *parent = nullptr);
    ~ChoseNotiClassView() override;

    static constexpr int kCloseMs = 200;

    void removeSelf();
    // The buttons by tag: 1 "全选", 2 "完成", 3 "取消".
    void SelectBtn(int tag);
    void didSelectRow(int row);

    ClassModelList CNDataSource() const { return m_classes; }
    ClassModelList CNSelectedSource() const { return m_selected; }
    QPushButton *button(int tag) const;
    ChoseClassDelegate *delegate() const { return m_delegate.get(); }
    bool isClosing() const { return isShrinking(); }

private:
    void reloadRows();

    ClassModelList m_classes;
    ClassModelList m_selected;
    QList<QPushButton *> m_buttons;
    WeakDelegate<ChoseClassDelegate> m_delegate;
};
