#pragma once
#include <QString>

// One option row of the pop-up choosers: the text the row shows and whether
// it carries the check mark. Choosers make one record per option, all
// unselected, and on a tap select the tapped one and clear the others.
struct StuSelectedMode
{
    QString Item;
    bool selected = false;

    bool operator==(const StuSelectedMode &other) const = default;
};
