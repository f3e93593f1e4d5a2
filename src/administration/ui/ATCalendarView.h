#pragma once
#include "administration/ui/ATChoseDayDelegate.h"
#include "platform/WeakDelegate.h"

#include <QWidget>

class QCalendarWidget;
class QPushButton;

// The calendar overlay of the attendance screen: a white panel with a month
// calendar and "取消". A tapped day goes to the delegate as the start of
// that day (local time), whether or not it lies in the future; then the
// overlay closes. "取消" and the dimmed layer close it without a report.
class ATCalendarView : public QWidget
{
    Q_OBJECT
public:
    ATCalendarView(const QRect &frame, ATChoseDayDelegate *delegate, QWidget *parent = nullptr);
    ~ATCalendarView() override;

    void calendarDateSelected(const QDate &date);
    void finished();
    void removeSelf();

    QWidget *contentV() const { return m_content; }
    QCalendarWidget *calendar() const { return m_calendar; }
    QPushButton *dimmingControl() const { return m_dimming; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QPushButton *m_dimming;
    QWidget *m_content;
    QCalendarWidget *m_calendar;
    QPushButton *m_cancel;
    WeakDelegate<ATChoseDayDelegate> m_delegate;
};
