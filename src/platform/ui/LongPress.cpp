#include "platform/ui/LongPress.h"

#include <utility>

LongPress::LongPress(std::function<void()> onLongPress, QObject *parent, int holdMs)
    : QObject(parent), m_onLongPress(std::move(onLongPress)), m_holdMs(holdMs)
{
    m_wait.setSingleShot(true);
    m_wait.setTimerType(Qt::PreciseTimer);
    connect(&m_wait, &QTimer::timeout, this, [this] {
        if (m_held)
            act();
    });
}

void LongPress::press(quint64 timestamp)
{
    m_pressedAt = timestamp;
    m_held = true;
    m_acted = false;
    m_wait.start(m_holdMs);
}

bool LongPress::release(quint64 timestamp)
{
    m_wait.stop();
    const bool held = std::exchange(m_held, false);
    if (std::exchange(m_acted, false))
        return true;
    // Stamps are milliseconds of the window system's clock; the difference
    // is read as signed so that a clock that wrapped reads as short.
    if (!held || qint64(timestamp - m_pressedAt) < m_holdMs)
        return false;
    if (m_onLongPress)
        m_onLongPress();
    return true;
}

void LongPress::cancel()
{
    m_wait.stop();
    m_held = false;
}

void LongPress::act()
{
    m_acted = true;
    if (m_onLongPress)
        m_onLongPress(); // last: it may take the owner away
}
