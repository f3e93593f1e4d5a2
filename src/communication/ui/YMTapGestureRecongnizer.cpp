/*
 * Recognises a single left-button tap on one widget by filtering its mouse events. A press arms
 * it, a move beyond the drag distance disarms it, and a release that is still armed and inside the
 * widget runs the action, passing the recogniser so the action can read its picture list.
 */
#include "communication/ui/YMTapGestureRecongnizer.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

// The view is the QObject parent, so the recogniser lives and dies with it.
YMTapGestureRecongnizer::YMTapGestureRecongnizer(QWidget *view, std::function<void(YMTapGestureRecongnizer *)> action)
    : QObject(view), m_view(view), m_action(std::move(action))
{
    view->installEventFilter(this);
}

bool YMTapGestureRecongnizer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        m_pressed = true;
        m_pressAt = e->position();
        // The press is consumed, so the view never sees left presses itself.
        return true;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (m_pressed &&
            (e->position() - m_pressAt).manhattanLength() > QGuiApplication::styleHints()->startDragDistance())
            m_pressed = false;
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        const bool tap = m_pressed && e->button() == Qt::LeftButton && m_view->rect().contains(e->position().toPoint());
        m_pressed = false;
        if (tap && m_action)
            m_action(this);
        // Only a release that completes a tap is swallowed.
        return tap;
    }
    default:
        return false;
    }
}
