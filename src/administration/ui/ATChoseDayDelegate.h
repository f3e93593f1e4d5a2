#pragma once
#include <QDateTime>

// Receives the day tapped in the calendar overlay.
class ATChoseDayDelegate
{
public:
    virtual ~ATChoseDayDelegate() = default;
    // The start of the tapped day, local time.
    virtual void ChoseDay(const QDateTime &day) = 0;
};
