#include "platform/ui/KeyboardTapDismiss.h"

#include "platform/ui/Keyboard.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

KeyboardTapDismiss::KeyboardTapDismiss(QWidget *area, std::function<void()> onTap, Gestures gestures)
    : QObject(area), m_area(area), m_onTap(std::move(onTap)), m_gestures(gestures)
{
    // The controls under the finger take their presses themselves, so the
    // presses are watched on their way to any widget.
    qApp->installEventFilter(this);
}

KeyboardTapDismiss::~KeyboardTapDismiss()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool KeyboardTapDismiss::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool scroll = event->type() == QEvent::Wheel && m_gestures == Gestures::TapsAndScrolls;
    if (!(press || scroll) || !watched->isWidgetType() || !m_area)
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget != m_area && !m_area->isAncestorOf(widget))
        return false;
    for (QWidget *w = widget; w; w = w == m_area ? nullptr : w->parentWidget())
        if (Keyboard::isTextInput(w))
            return false;
    if (m_onTap)
        m_onTap();
    return false;
}
