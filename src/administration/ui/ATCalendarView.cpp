/*
 * Builds a full-screen overlay: a translucent grey button covers the whole view, and above it sits
 * a white rounded panel that holds a month calendar and a cancel button. A click on a valid date,
 * or its activation, passes the start of that day to the delegate if the delegate still exists,
 * and then closes the overlay. The dimming layer and the cancel button close it without calling
 * the delegate. Every close goes through removeSelf. A selection that arrives while PopupShrink
 * reports the overlay as closing is dropped.
 */
#include "administration/ui/ATCalendarView.h"

#include "core/ui/PopupShrink.h"
#include "platform/ui/InputGate.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>

ATCalendarView::ATCalendarView(const QRect &frame, ATChoseDayDelegate *delegate, QWidget *parent)
    : QWidget(parent), m_dimming(new QPushButton(this)), m_content(new QWidget(this)), m_calendar(nullptr),
      m_cancel(nullptr)
{
    m_delegate.set(delegate);
    InputGate::followShowing(this); // no tap reaches it before she has seen it
    // The overlay is placed at the parent's origin and takes only the frame's size, so the frame's
    // own position has no effect.
    setGeometry(QRect(QPoint(0, 0), frame.size()));
    const double W = frame.width(), H = frame.height();

    m_dimming->setObjectName(QStringLiteral("dimmingControl"));
    m_dimming->setGeometry(rect());
    m_dimming->setFocusPolicy(Qt::NoFocus);
    m_dimming->setStyleSheet(QStringLiteral("QPushButton { border: none; background: rgba(128, 128, 128, 204); }"));
    connect(m_dimming, &QPushButton::clicked, this, &ATCalendarView::removeSelf);

    m_content->setObjectName(QStringLiteral("contentV"));
    // The panel is 82% of the width and 60% of the height, starting 10% across and 19% down. For
    // example, a 400 × 800 frame gives a 328 × 480 panel at (40, 152).
    m_content->setGeometry(QRectF(0.1 * W, 0.19 * H, 0.82 * W, 0.6 * H).toRect());
    m_content->setAttribute(Qt::WA_StyledBackground);
    m_content->setStyleSheet(QStringLiteral("#contentV { background: white; border-radius: 15px; }"));
    const int cw = m_content->width(), ch = m_content->height();

    // The calendar at its natural size (within the panel), centred, its top
    // 10 below the panel's.
    m_calendar = new QCalendarWidget(m_content);
    m_calendar->setObjectName(QStringLiteral("calendar"));
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    const QSize natural = m_calendar->sizeHint();
    // The width cap leaves at least 10 px across the panel. Because the calendar's top is at 10,
    // the height cap leaves at least 40 px below it for the cancel button.
    const int w = qMin(natural.width(), cw - 10), h = qMin(natural.height(), ch - 50);
    m_calendar->setGeometry(cw / 2 - w / 2, 10, w, h);
    connect(m_calendar, &QCalendarWidget::clicked, this, &ATCalendarView::calendarDateSelected);
    // Mouse clicks and keyboard activation both go to the same handler.
    connect(m_calendar, &QCalendarWidget::activated, this, &ATCalendarView::calendarDateSelected);

    m_cancel = new QPushButton(m_content);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    // These numbers come from the overlay's W and H but are used in the panel's coordinates. The
    // panel is 0.82 × W wide, so 0.41 × W is its centre, and 0.6 × H is its height. The 60 × 30
    // button therefore sits centred on the panel's bottom edge, inside the panel.
    m_cancel->setGeometry(QRectF(0.41 * W - 30, 0.6 * H - 30, 60, 30).toRect());
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 5px; background: transparent; }"));
    auto *label = new QLabel(QStringLiteral("取消"), m_cancel);
    label->setGeometry(0, 0, 60, 30);
    label->setAlignment(Qt::AlignCenter);
    QFont font;
    font.setPixelSize(16);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { color: black; background: transparent; }"));
    // The label lets clicks pass through, so presses reach the button underneath it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_cancel, &QPushButton::clicked, this, &ATCalendarView::finished);
}

ATCalendarView::~ATCalendarView() = default;

void ATCalendarView::calendarDateSelected(const QDate &date)
{
    // An invalid date, or a selection that arrives once closing has begun, reports nothing.
    if (PopupShrink::isClosing(this) || !date.isValid())
        return;
    // If m_delegate.get() yields null, no day is reported, but the overlay still closes.
    if (ATChoseDayDelegate *delegate = m_delegate.get())
        delegate->ChoseDay(date.startOfDay());
    removeSelf();
}

void ATCalendarView::finished()
{
    removeSelf();
}

void ATCalendarView::removeSelf()
{
    PopupShrink::removeWithShrink(this);
}
