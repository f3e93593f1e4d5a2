#pragma once
#include "administration/ui/ChoseDateDelegate.h"
#include "platform/WeakDelegate.h"

#include <QString>
#include <QWidget>

class QCalendarWidget;
class QPushButton;

// The birthday picker over the edit-student screen: a dimmed layer, a white
// panel with a month calendar and "完成". Only a day the teacher picked in
// the calendar is reported, once, on "完成"; "完成" without a pick, or a tap
// on the dimmed layer, closes it without a report.
class DatePickerView : public QWidget
{
    Q_OBJECT
public:
    // Covers (0, 0) with the frame's size; the delegate is held weakly.
    DatePickerView(const QRect &frame, ChoseDateDelegate *delegate, QWidget *parent = nullptr);
    ~DatePickerView() override;

    // The calendar's selection changed by the teacher.
    void chooseDate();
    void Finished();
    void removeSelf();

    QCalendarWidget *ASdatePicker() const { return m_picker; }
    QString PickedData() const { return m_picked; }
    QPushButton *dimmingControl() const { return m_dimming; }
    QPushButton *finishButton() const { return m_finish; }

private:
    QCalendarWidget *m_picker;
    QPushButton *m_dimming;
    QPushButton *m_finish;
    QString m_picked;
    WeakDelegate<ChoseDateDelegate> m_delegate;
};
