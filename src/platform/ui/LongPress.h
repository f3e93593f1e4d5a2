#pragma once
#include <QObject>
#include <QTimer>

#include <functional>

// A press held for its time (a second unless said otherwise), counted on the
// clock of her events, as the phone's long-press recogniser counts it. While
// the app knows the press to be held, it counts as long once that time has
// gone by, and acts then, as she holds it. Its release decides by the
// events' own stamps (release − press): a quick tap is a tap however late a
// busy app gets round to it, and a press she held long enough whose release
// is handled before the app's own wait has run out is a long press all the
// same.
//
// The wait is her time, not one of the app's timed waits: it is not
// shortened with them (Dispatch::setDelayScale).
class LongPress : public QObject
{
public:
    static constexpr int kHoldMs = 1000;

    // `onLongPress` runs once per long press, a press held `holdMs`.
    explicit LongPress(std::function<void()> onLongPress, QObject *parent = nullptr, int holdMs = kHoldMs);

    // A press begins; `timestamp` is its event's (QInputEvent::timestamp).
    void press(quint64 timestamp);
    // Its release: true when the press was a long one (it has acted, now or
    // while she held it, also when the pointer left in between), false for
    // a tap (or no press known).
    bool release(quint64 timestamp);
    // The pointer left the press's place: no long press comes of it any
    // more, while one that has acted still counts at its release.
    void cancel();

    bool isHeld() const { return m_held; }

private:
    void act();

    std::function<void()> m_onLongPress;
    int m_holdMs;
    QTimer m_wait;
    quint64 m_pressedAt = 0;
    bool m_held = false;
    bool m_acted = false;
};
