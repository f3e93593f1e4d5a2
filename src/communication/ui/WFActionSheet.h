#pragma once
#include "communication/ClassCirclePostActions.h"
#include "platform/ui/ActionSheet.h"

// The class circle's delete confirmation: the row it was opened from, and
// the post (and comment) it is about, which the confirmation deletes even
// when the rows have been rebuilt in between.
class WFActionSheet : public ActionSheet
{
    Q_OBJECT
public:
    using ActionSheet::ActionSheet;

    int actionIndex() const { return m_actionIndex; }
    void setActionIndex(int index) { m_actionIndex = index; }
    const CirclePostRef &target() const { return m_target; }
    void setTarget(const CirclePostRef &target) { m_target = target; }

private:
    int m_actionIndex = -1;
    CirclePostRef m_target;
};
