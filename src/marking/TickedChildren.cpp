/*
 * Keeps each child's Selected tick and the chosen list in step for the tap and invert actions.
 */
#include "marking/TickedChildren.h"

namespace TickedChildren {

void toggle(const QSharedPointer<StuAsmMode> &child, StuAsmModeList &chosen)
{
    if (!child)
        return;
    child->Selected = !child->Selected;
    if (!child->Selected)
        chosen.removeAll(child);
    else if (!chosen.contains(child))
        chosen.append(child);
}

void invert(const StuAsmModeList &children, bool all, StuAsmModeList &chosen)
{
    // Chosen is rebuilt from scratch, so it never keeps duplicates or earlier entries.
    chosen.clear();
    for (const auto &child : children) {
        if (!child)
            continue;
        child->Selected = all ? true : !child->Selected;
        if (child->Selected)
            chosen.append(child);
    }
}

} // namespace TickedChildren
