/*
 * Shows a modal day picker over its parent: a full-size dimming button, a white panel holding a
 * Gregorian calendar, and a "完成" button. chooseDate keeps the selected day as text whenever the
 * teacher changes or clicks the calendar. Finished hands that text to the weakly held delegate
 * only when it is non-empty, then removes the view. Both the dimming button and Finished close
 * through PopupShrink. Finished does nothing once closing has begun, so a second tap sends no
 * second report.
 */
#include "administration/ui/DatePickerView.h"

#include "core/ui/PopupShrink.h"
#include "platform/ui/InputGate.h"

#include <QCalendar>
#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>

DatePickerView::DatePickerView(const QRect &frame, ChoseDateDelegate *delegate, QWidget *parent)
    : QWidget(parent), m_picker(nullptr), m_dimming(new QPushButton(this)), m_finish(nullptr)
{
    m_delegate.set(delegate);
    InputGate::followShowing(this); // no tap reaches it before she has seen it
    // The frame's position is dropped: the view always starts at its parent's top-left corner.
    setGeometry(QRect(QPoint(0, 0), frame.size()));
    const double w = frame.width(), h = frame.height();

    m_dimming->setObjectName(QStringLiteral("dimmingControl"));
    m_dimming->setGeometry(rect());
    m_dimming->setFocusPolicy(Qt::NoFocus);
    m_dimming->setStyleSheet(QStringLiteral("QPushButton { border: none; background: rgba(181, 181, 182, 204); }"));
    connect(m_dimming, &QPushButton::clicked, this, &DatePickerView::removeSelf);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("panel"));
    // The panel is proportional to the view. On 360 × 640 it sits at (36, 121.6) and measures
    // 295.2 × 384, rounded by toRect.
    panel->setGeometry(QRectF(0.1 * w, 0.19 * h, 0.82 * w, 0.6 * h).toRect());
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral("#panel { background: white; border-radius: 15px; }"));
    const double pw = panel->width(), ph = panel->height();

    // The calendar stands where the phone's wheel stood, leaving the strip
    // of "完成" under it.
    m_picker = new QCalendarWidget(panel);
    m_picker->setObjectName(QStringLiteral("ASdatePicker"));
    m_picker->setCalendar(QCalendar(QCalendar::System::Gregorian));
    m_picker->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The calendar leaves the bottom 44 of the panel free. The button is 20 high at ph − 30 and
    // centred.
    m_picker->setGeometry(QRectF(0, 8, pw, ph - 44).toRect());
    m_picker->setSelectedDate(QDate::currentDate());
    // Connected after the first selection: only the teacher's picks count.
    connect(m_picker, &QCalendarWidget::selectionChanged, this, &DatePickerView::chooseDate);
    // A click on the day already selected, today at first, changes no selection. The clicked
    // signal still records it as a pick.
    connect(m_picker, &QCalendarWidget::clicked, this, &DatePickerView::chooseDate);

    m_finish = new QPushButton(panel);
    m_finish->setObjectName(QStringLiteral("Finished"));
    m_finish->setGeometry(QRectF(pw * 0.5 - 30, ph - 30, 60, 20).toRect());
    m_finish->setFocusPolicy(Qt::NoFocus);
    m_finish->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto *label = new QLabel(QStringLiteral("完成"), m_finish);
    label->setGeometry(0, 0, 60, 20);
    label->setAlignment(Qt::AlignCenter);
    QFont font;
    font.setPixelSize(18);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { color: rgb(254, 116, 114); background: transparent; }"));
    // The label ignores the mouse, so taps on the text reach the button under it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_finish, &QPushButton::clicked, this, &DatePickerView::Finished);
}

DatePickerView::~DatePickerView() = default;

void DatePickerView::chooseDate()
{
    // The text is always a four-digit year, a two-digit month and a two-digit day in the Gregorian
    // calendar, whatever the system calendar is.
    m_picked = m_picker->selectedDate().toString(QStringLiteral("yyyy-MM-dd"), QCalendar(QCalendar::System::Gregorian));
}

void DatePickerView::Finished()
{
    // Once the shrink has started, a further tap neither reports nor removes again.
    if (PopupShrink::isClosing(this))
        return;
    if (!m_picked.isEmpty()) {
        if (ChoseDateDelegate *delegate = m_delegate.get())
            delegate->PickDate(m_picked);
    }
    removeSelf();
}

void DatePickerView::removeSelf()
{
    PopupShrink::removeWithShrink(this);
}
