#pragma once
#include <QString>

// The screen that owns an age-group pop-up: told the chosen age label, or
// that the teacher tapped outside the panel.
class ChoseAgeDelegate
{
public:
    virtual ~ChoseAgeDelegate() = default;
    virtual void ChoseAge(const QString &label) = 0;
    virtual void HideAgeView() = 0;
};
