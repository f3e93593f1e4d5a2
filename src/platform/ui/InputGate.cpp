#include "InputGate.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// What came into one window, and since when its presses wait.
struct Arrival
{
    QPointer<QWidget> window;
    bool stamped = false;
    qint64 stamp = 0; // when it came in, on the events' clock
    bool releaseKnown = false;
    qint64 release = 0; // the release that brought it
    QList<QPointer<QAbstractAnimation>> coming;

    bool stillComing()
    {
        coming.removeIf(
            [](const QPointer<QAbstractAnimation> &a) { return !a || a->state() == QAbstractAnimation::Stopped; });
        return !coming.isEmpty();
    }

    // The first stamp on which a press is hers again.
    qint64 heldUntil() const { return stamp + doubleClickInterval(); }

    bool keepsOff(qint64 timestamp)
    {
        if (stillComing())
            return true;
        if (!stamped)
            return false;
        // A press made before it came, even one handled late by a busy app,
        // was not aimed at it. One stamped long before the release that
        // brought it comes from a clock that started again, and is no reason
        // to keep taps off for good.
        const qint64 from = (releaseKnown ? std::min(release, stamp) : stamp) - doubleClickInterval();
        return timestamp > from && timestamp < heldUntil();
    }

    static qint64 doubleClickInterval() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }
};

bool isMouse(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return true;
    default:
        return false;
    }
}

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
        return true;
    default:
        return isMouse(type);
    }
}

// Whoever wants to know until when presses are held (see
// InputGate::setHoldObserver).
std::function<void(quint64)> &holdObserver()
{
    static std::function<void(quint64)> observer;
    return observer;
}

class Gate : public QObject
{
public:
    static Gate &instance()
    {
        static auto *gate = new Gate;
        return *gate;
    }

    void start()
    {
        if (m_started || !qApp)
            return;
        qApp->installEventFilter(this);
        m_started = true;
    }

    void arrive(const QWidget *view, QAbstractAnimation *animation)
    {
        if (!view)
            return;
        start();
        Arrival *arrival = arrivalIn(view->window(), true);
        arrival->releaseKnown = m_releaseKnown;
        arrival->release = m_lastRelease;
        // It is on screen now: its wait starts here, or at the release that
        // brought it if the events' clock is not known closer than that.
        arrival->stamped = m_clockKnown || m_releaseKnown;
        arrival->stamp = std::max(m_clockKnown ? eventsNow() : m_lastRelease, m_releaseKnown ? m_lastRelease : 0);
        if (animation && animation->state() != QAbstractAnimation::Stopped)
            arrival->coming.append(animation);
        tellHold(*arrival);
    }

    bool stillComing(const QWidget *view)
    {
        Arrival *arrival = view ? arrivalIn(view->window(), false) : nullptr;
        return arrival && arrival->stillComing();
    }

    void lock(const QWidget *screen, bool locked)
    {
        if (locked) {
            start();
            m_locked.insert(screen);
        } else {
            m_locked.remove(screen);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (!isInput(type))
            return false;
        if (event->spontaneous())
            followClock(static_cast<const QInputEvent *>(event)->timestamp());
        if (isMouse(type) && keptOff(watched, static_cast<QMouseEvent *>(event))) {
            event->accept();
            return true;
        }
        // Nothing scrolls under what is still coming in.
        if (type == QEvent::Wheel) {
            Arrival *arrival = arrivalFor(watched);
            if (arrival && arrival->stillComing()) {
                event->accept();
                return true;
            }
        }
        return isLocked(watched);
    }

private:
    Gate() { m_wall.start(); }

    // The events' clock runs on the window system's time, which the app
    // reads only off the events themselves: "now" on it is the time of the
    // last event handled, plus the time the app has taken since it handled
    // it. An event is never handled before the time it bears, so this is
    // never ahead of the truth, and it follows a clock that started again.
    // An event is read once, where it first comes; events the app makes
    // itself bear no time.
    void followClock(quint64 timestamp)
    {
        if (timestamp == 0 || (m_clockKnown && timestamp == m_clockRead))
            return;
        m_clockRead = timestamp;
        m_lead = qint64(timestamp) - m_wall.elapsed();
        m_clockKnown = true;
    }

    qint64 eventsNow() const { return m_wall.elapsed() + m_lead; }

    void tellHold(const Arrival &arrival) const
    {
        if (arrival.stamped && holdObserver())
            holdObserver()(quint64(std::max<qint64>(0, arrival.heldUntil())));
    }

    Arrival *arrivalIn(QWidget *window, bool make)
    {
        m_arrivals.removeIf([](const Arrival &a) { return !a.window; });
        for (Arrival &a : m_arrivals)
            if (a.window == window)
                return &a;
        if (!make || !window)
            return nullptr;
        Arrival arrival;
        arrival.window = window;
        m_arrivals.append(arrival);
        return &m_arrivals.last();
    }

    // The window an event goes to: the window system hands it to a QWindow,
    // which passes it on to the widget under the pointer.
    Arrival *arrivalFor(QObject *watched)
    {
        if (watched->isWidgetType())
            return arrivalIn(static_cast<QWidget *>(watched)->window(), false);
        if (auto *handle = qobject_cast<QWindow *>(watched)) {
            m_arrivals.removeIf([](const Arrival &a) { return !a.window; });
            for (Arrival &a : m_arrivals)
                if (a.window->windowHandle() == handle)
                    return &a;
        }
        return nullptr;
    }

    void forget(const Arrival *arrival)
    {
        m_arrivals.removeIf([arrival](const Arrival &a) { return &a == arrival; });
    }

    // Whether the event is part of a tap that goes nowhere. A press is seen
    // first where the window system hands it over (its window), so that a
    // kept-off press gives no focus either, then again at each widget it
    // goes to; it is judged once.
    bool keptOff(QObject *watched, const QMouseEvent *mouse)
    {
        const QEvent::Type type = mouse->type();
        const quint64 timestamp = mouse->timestamp();
        const bool pressing = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
        if (m_dropping) {
            // A tap kept off goes on until its release; a new press or a
            // move without a button means that the release went elsewhere.
            // Its release holds nothing more: the next tap is judged by
            // what came in alone.
            const bool fresh = pressing && timestamp != m_judgedPress;
            const bool released =
                mouse->buttons() == Qt::NoButton && (type == QEvent::MouseButtonRelease || type == QEvent::MouseMove);
            if (!fresh) {
                if (released) {
                    m_dropping = false;
                    if (type == QEvent::MouseButtonRelease)
                        noteRelease(timestamp);
                }
                return true;
            }
            m_dropping = false;
        }
        if (type == QEvent::MouseButtonRelease) {
            noteRelease(timestamp);
            // Something came in during this press (a long press): its
            // release is the one that brought it.
            if (mouse->buttons() == Qt::NoButton) {
                if (Arrival *arrival = arrivalFor(watched)) {
                    arrival->releaseKnown = true;
                    arrival->release = qint64(timestamp);
                    arrival->stamp = arrival->stamped ? std::max(arrival->stamp, qint64(timestamp)) : qint64(timestamp);
                    arrival->stamped = true;
                    tellHold(*arrival);
                }
            }
            return false;
        }
        if (!pressing)
            return false;
        if (m_judged && timestamp == m_judgedPress)
            return m_judgedDropped; // the same press on its way, or its double click
        Arrival *arrival = arrivalFor(watched);
        if (!arrival && !watched->isWidgetType())
            return false; // judged when it reaches a widget
        m_judged = true;
        m_judgedPress = timestamp;
        m_judgedDropped = arrival && arrival->keepsOff(qint64(timestamp));
        if (!m_judgedDropped) {
            // Seen long enough: this tap and every later one are hers.
            if (arrival)
                forget(arrival);
            return false;
        }
        m_dropping = true;
        return true;
    }

    void noteRelease(quint64 timestamp)
    {
        m_releaseKnown = true;
        m_lastRelease = qint64(timestamp);
    }

    bool isLocked(QObject *watched) const
    {
        if (m_locked.isEmpty() || !watched->isWidgetType())
            return false;
        for (QObject *o = watched; o; o = o->parent())
            if (o->isWidgetType() && m_locked.contains(static_cast<QWidget *>(o)))
                return true;
        return false;
    }

    bool m_started = false;
    QElapsedTimer m_wall;
    bool m_clockKnown = false;
    quint64 m_clockRead = 0; // the time of the last event handled
    qint64 m_lead = 0;       // the events' clock minus the app's
    bool m_releaseKnown = false;
    qint64 m_lastRelease = 0;
    bool m_judged = false;
    quint64 m_judgedPress = 0;
    bool m_judgedDropped = false;
    bool m_dropping = false;
    QList<Arrival> m_arrivals;
    QSet<const QWidget *> m_locked;
};

// Counts each showing and hiding of one pop-up as something come in.
class ShowingFollower : public QObject
{
public:
    explicit ShowingFollower(QWidget *popup) : QObject(popup) { popup->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched == parent())
            InputGate::cameIn(static_cast<QWidget *>(watched));
        return false;
    }
};

} // namespace

void InputGate::watchTaps()
{
    Gate::instance().start();
}

void InputGate::cameIn(const QWidget *view)
{
    Gate::instance().arrive(view, nullptr);
}

void InputGate::comesIn(const QWidget *view, QAbstractAnimation *animation)
{
    Gate::instance().arrive(view, animation);
}

bool InputGate::isComingIn(const QWidget *view)
{
    return Gate::instance().stillComing(view);
}

void InputGate::followShowing(QWidget *popup)
{
    static const char *const followed = "tcInputGateFollows";
    if (!popup || popup->property(followed).toBool())
        return;
    popup->setProperty(followed, true);
    new ShowingFollower(popup);
}

void InputGate::goesAway(QWidget *view)
{
    if (!view)
        return;
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    cameIn(view);
}

void InputGate::setLocked(const QWidget *screen, bool locked)
{
    Gate::instance().lock(screen, locked);
}

void InputGate::setHoldObserver(std::function<void(quint64 until)> observer)
{
    holdObserver() = std::move(observer);
}
