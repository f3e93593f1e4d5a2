#include "platform/ui/SidewaysScroll.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

SidewaysScroll *SidewaysScroll::enable(QAbstractScrollArea *area)
{
    if (auto *existing = area->findChild<SidewaysScroll *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new SidewaysScroll(area);
}

SidewaysScroll::SidewaysScroll(QAbstractScrollArea *area) : QObject(area), m_area(area)
{
    // Like the phone's strips it never takes the focus: a press on it leaves
    // the text being typed editing until the tap is done.
    area->setFocusPolicy(Qt::NoFocus);
    // The controls in the strip take their presses themselves, so the mouse
    // is watched on its way to any widget.
    qApp->installEventFilter(this);
}

SidewaysScroll::~SidewaysScroll()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool SidewaysScroll::inStrip(QObject *watched) const
{
    if (!m_area || !watched->isWidgetType())
        return false;
    QWidget *viewport = m_area->viewport();
    auto *widget = static_cast<QWidget *>(watched);
    return widget == viewport || viewport->isAncestorOf(widget);
}

bool SidewaysScroll::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Wheel: {
        // Only a turn that nothing in the strip has taken reaches the
        // viewport itself.
        if (!m_area || watched != m_area->viewport())
            return false;
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint angle = wheel->angleDelta();
        if (std::abs(angle.y()) <= std::abs(angle.x()))
            return false; // sideways already: the area scrolls by it
        // The turn laid on its side: towards the teacher (negative) moves on
        // to the right, as a sideways turn to the left does.
        QWheelEvent sideways(wheel->position(), wheel->globalPosition(), wheel->pixelDelta().transposed(),
                             angle.transposed(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                             wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(m_area->horizontalScrollBar(), &sideways);
        wheel->setAccepted(sideways.isAccepted());
        return sideways.isAccepted();
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !inStrip(watched))
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        const QPoint at = mouse->globalPosition().toPoint();
        // The same press passed on to a parent keeps the control that had it first.
        if (m_tracking && at == m_pressAt && m_pressed && widget->isAncestorOf(m_pressed))
            return false;
        reset();
        m_pressed = widget;
        m_pressAt = at;
        m_startValue = m_area->horizontalScrollBar()->value();
        m_tracking = true;
        return false;
    }
    case QEvent::MouseMove: {
        if (!m_tracking || !m_area)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton)) {
            reset();
            return false;
        }
        const QPoint moved = mouse->globalPosition().toPoint() - m_pressAt;
        if (!m_dragging) {
            if (moved.manhattanLength() < QApplication::startDragDistance())
                return false;
            startDrag();
        }
        m_area->horizontalScrollBar()->setValue(m_startValue - moved.x());
        mouse->accept();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_tracking || m_cancelling || mouse->button() != Qt::LeftButton)
            return false;
        const bool dragged = m_dragging;
        reset();
        if (!dragged)
            return false; // a tap: the control has its release
        mouse->accept();
        return true;
    }
    default:
        return false;
    }
}

void SidewaysScroll::startDrag()
{
    m_dragging = true;
    // The control under the pointer gives its press back without a tap: it
    // is let go far outside itself, as when a finger slides off a button.
    if (m_pressed) {
        const QPointF outside(-QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX);
        QMouseEvent cancel(QEvent::MouseButtonRelease, outside, outside, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        m_cancelling = true;
        QCoreApplication::sendEvent(m_pressed, &cancel);
        m_cancelling = false;
    }
    if (m_area)
        m_area->horizontalScrollBar()->setSliderDown(true);
}

void SidewaysScroll::reset()
{
    const bool dragged = m_dragging;
    m_tracking = false;
    m_dragging = false;
    m_pressed = nullptr;
    if (dragged && m_area)
        m_area->horizontalScrollBar()->setSliderDown(false);
}
