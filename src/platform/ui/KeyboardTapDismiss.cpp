#include "platform/ui/KeyboardTapDismiss.h"

#include "platform/ui/InputFocus.h"
#include "platform/ui/Keyboard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

KeyboardTapDismiss::KeyboardTapDismiss(QWidget *area, std::function<void()> onTap, Gestures gestures)
    : QObject(area), m_area(area), m_onTap(std::move(onTap)), m_gestures(gestures)
{
    // The controls under the finger take their presses themselves, so the
    // mouse is watched on its way to any widget.
    qApp->installEventFilter(this);
}

KeyboardTapDismiss::~KeyboardTapDismiss()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool KeyboardTapDismiss::inArea(QObject *watched) const
{
    if (!watched->isWidgetType() || !m_area)
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    return widget == m_area || m_area->isAncestorOf(widget);
}

bool KeyboardTapDismiss::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (!inArea(watched))
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        m_pressed = true;
        m_pressAt = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        for (QWidget *w = widget; w; w = w == m_area ? nullptr : w->parentWidget())
            if (Keyboard::isTextInput(w))
                m_pressed = false;
        // The input that edits as the finger comes down is the one the tap
        // ends, whatever the control does with the press (one that acts on
        // it may already have opened a screen that took the focus).
        QWidget *focus = QApplication::focusWidget();
        m_editing = m_pressed && focus && Keyboard::isTextInput(focus) ? focus : nullptr;
        return false;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        // Both go to the control that took the press, wherever it is now.
        if (!m_pressed)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (event->type() == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
            m_pressed = false; // the press ended out of sight
            return false;
        }
        const bool dragged =
            (mouse->globalPosition().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance();
        if (event->type() == QEvent::MouseMove) {
            if (!dragged)
                return false;
            m_pressed = false;
            if (m_gestures == Gestures::TapsAndScrolls && m_onTap)
                m_onTap(); // starting to scroll
            return false;
        }
        m_pressed = false;
        if (dragged)
            return false;
        // The release is on its way to the control; the tap ends editing
        // once it has arrived. A screen the control presented (on the press
        // or on the release) has taken the focus from the input meanwhile:
        // it must not hand it back when it goes.
        QPointer<QWidget> editing = m_editing;
        m_editing = nullptr;
        QMetaObject::invokeMethod(
            this,
            [this, editing] {
                if (editing && !editing->hasFocus())
                    InputFocus::forget(editing);
                if (m_onTap)
                    m_onTap();
            },
            Qt::QueuedConnection);
        return false;
    }
    case QEvent::Wheel:
        if (m_gestures == Gestures::TapsAndScrolls && inArea(watched) && m_onTap)
            m_onTap();
        return false;
    default:
        return false;
    }
}
