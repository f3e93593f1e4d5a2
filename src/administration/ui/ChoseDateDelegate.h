#pragma once
#include <QString>

// Receives the day the teacher picked in the birthday picker.
class ChoseDateDelegate
{
public:
    virtual ~ChoseDateDelegate() = default;
    // The day as "yyyy-MM-dd" (Gregorian).
    virtual void PickDate(const QString &date) = 0;
};
