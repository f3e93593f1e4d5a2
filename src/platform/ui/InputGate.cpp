#include "InputGate.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

namespace {

// What came into one window, and since when its presses wait.
struct Arrival
{
    QPointer<QWidget> window;
    bool releaseKnown = false;
    quint64 release = 0; // the release that brought it
    QList<QPointer<QAbstractAnimation>> coming;

    bool stillComing()
    {
        coming.removeIf(
            [](const QPointer<QAbstractAnimation> &a) { return !a || a->state() == QAbstractAnimation::Stopped; });
        return !coming.isEmpty();
    }

    bool keepsOff(quint64 timestamp)
    {
        if (stillComing())
            return true;
        if (!releaseKnown)
            return false;
        // Either way round: an event stamped a little before the release was
        // made before the thing came, and a clock that started again is no
        // reason to keep taps off for good.
        const qint64 interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        const qint64 since = qint64(timestamp - release);
        return since > -interval && since < interval;
    }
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
        if (animation && animation->state() != QAbstractAnimation::Stopped)
            arrival->coming.append(animation);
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
            const bool fresh = pressing && timestamp != m_judgedPress;
            const bool released =
                mouse->buttons() == Qt::NoButton && (type == QEvent::MouseButtonRelease || type == QEvent::MouseMove);
            if (!fresh) {
                if (released) {
                    m_dropping = false;
                    if (type == QEvent::MouseButtonRelease) {
                        noteRelease(timestamp);
                        // The next tap waits as long after this one.
                        if (Arrival *arrival = arrivalIn(m_droppingIn, false)) {
                            arrival->releaseKnown = true;
                            arrival->release = timestamp;
                        }
                    }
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
                    arrival->release = timestamp;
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
        m_judgedDropped = arrival && arrival->keepsOff(timestamp);
        if (!m_judgedDropped) {
            // Seen long enough: this tap and every later one are hers.
            if (arrival)
                forget(arrival);
            return false;
        }
        m_dropping = true;
        m_droppingIn = arrival->window;
        return true;
    }

    void noteRelease(quint64 timestamp)
    {
        m_releaseKnown = true;
        m_lastRelease = timestamp;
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
    bool m_releaseKnown = false;
    quint64 m_lastRelease = 0;
    bool m_judged = false;
    quint64 m_judgedPress = 0;
    bool m_judgedDropped = false;
    bool m_dropping = false;
    QPointer<QWidget> m_droppingIn;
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

void InputGate::setLocked(const QWidget *screen, bool locked)
{
    Gate::instance().lock(screen, locked);
}
