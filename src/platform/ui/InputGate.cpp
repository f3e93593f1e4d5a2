#include "InputGate.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

qint64 tapInterval()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

QString describeView(const QWidget *view)
{
    if (!view)
        return QStringLiteral("nothing");
    const QString name = view->objectName();
    return QString::fromLatin1(view->metaObject()->className()) +
           (name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(name));
}

bool liesIn(const QWidget *inner, const QWidget *outer)
{
    return inner && outer && (inner == outer || outer->isAncestorOf(inner));
}

// What came into one window (or moved inside one list of it), and since
// when its presses wait.
struct Arrival
{
    QPointer<QWidget> window;
    QPointer<QWidget> area; // the list whose rows moved; null for the whole window
    QString what;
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
    qint64 heldUntil() const { return stamp + tapInterval(); }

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
        const qint64 from = (releaseKnown ? std::min(release, stamp) : stamp) - tapInterval();
        return timestamp > from && timestamp < heldUntil();
    }

    InputGate::Hold hold()
    {
        InputGate::Hold h;
        h.from = quint64(std::max<qint64>(0, stamp));
        h.until = stillComing() ? 0 : quint64(std::max<qint64>(0, heldUntil()));
        h.what = what;
        return h;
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

// Whoever wants to know of the holds (see InputGate::setHoldObserver).
struct Observers
{
    std::function<void(const InputGate::Hold &)> held;
    std::function<void(quint64, const InputGate::Hold &)> keptOff;
};

Observers &observers()
{
    static Observers o;
    return o;
}

// A change of a list's rows that waits for her finger to be off the list.
struct Waiter
{
    QPointer<QWidget> list;
    QPointer<const QObject> context;
    std::function<void()> change;
};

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

    // `fromTap`: what goes away on her tap started to go with its release,
    // however long the app takes over the tap.
    void arrive(const QWidget *view, QAbstractAnimation *animation, const QString &what, const QWidget *area = nullptr,
                bool fromTap = false)
    {
        if (!view)
            return;
        start();
        Arrival *arrival = area ? areaArrival(area, true) : arrivalIn(view->window(), true);
        arrival->what = what;
        arrival->releaseKnown = m_releaseKnown;
        arrival->release = m_lastRelease;
        // It is on screen now: its wait starts here, or at the release that
        // brought it if the events' clock is not known closer than that.
        arrival->stamped = m_clockKnown || m_releaseKnown;
        arrival->stamp = std::max(m_clockKnown && !(fromTap && m_inTap) ? eventsNow() : m_lastRelease,
                                  m_releaseKnown ? m_lastRelease : 0);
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

    // Whether rows of `list` keep their places now: her finger is on it, or
    // was lifted from it less than the interval ago.
    bool holdsStill(const QWidget *list) const
    {
        if (!list || !list->isVisible() || m_inTap)
            return false;
        if (fingerDown())
            return liesIn(m_pressedOn, list);
        return liesIn(m_pressedOn, list) && stillFor() > 0;
    }

    void whenStill(const QWidget *list, const QObject *context, std::function<void()> change)
    {
        start();
        if (!holdsStill(list)) {
            runWaiting(list);
            change();
            return;
        }
        m_waiting.append(Waiter{const_cast<QWidget *>(list), context, std::move(change)});
        armStill();
    }

    bool hasWaiting(const QWidget *list) const
    {
        return std::any_of(m_waiting.cbegin(), m_waiting.cend(), [list](const Waiter &w) { return w.list == list; });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (!isInput(type))
            return false;
        if (event->spontaneous())
            followClock(static_cast<const QInputEvent *>(event)->timestamp());
        if (isMouse(type)) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            followFinger(watched, mouse);
            if (keptOff(watched, mouse)) {
                event->accept();
                return true;
            }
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
    Gate()
    {
        m_wall.start();
        m_stillTimer.setSingleShot(true);
        connect(&m_stillTimer, &QTimer::timeout, this, &Gate::settle);
    }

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

    void tellHold(Arrival &arrival) const
    {
        if (arrival.stamped && observers().held)
            observers().held(arrival.hold());
    }

    // Where her finger is: what each press landed on (what lies on top
    // there, whether or not the press is kept off), and when she lifted it.
    // A press or release is read once, where it first comes.
    void followFinger(QObject *watched, const QMouseEvent *mouse)
    {
        const QEvent::Type type = mouse->type();
        const quint64 timestamp = mouse->timestamp();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            if (m_down && timestamp == m_fingerPress)
                return;
            m_down = true;
            m_fingerPress = timestamp;
            m_pressedOn = targetOf(watched, mouse);
        } else if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton) {
            if (!m_down)
                return;
            m_down = false;
            m_liftedAt = m_clockKnown ? qint64(timestamp) : m_wall.elapsed();
            m_liftedOnClock = m_clockKnown;
            noteTap();
            armStill();
        }
    }

    // While the release of a tap of hers is being handled, what it changes
    // is hers.
    void noteTap()
    {
        if (m_inTap)
            return;
        m_inTap = true;
        QTimer::singleShot(0, this, [this] { m_inTap = false; });
    }

    bool fingerDown() const
    {
        // A release that never came (it went to another window, or the
        // window system lost the grab) keeps nothing still.
        return m_down && QGuiApplication::mouseButtons() != Qt::NoButton;
    }

    // How long (ms) after her last release rows keep still.
    qint64 stillFor() const
    {
        const qint64 now = m_liftedOnClock ? eventsNow() : m_wall.elapsed();
        return m_liftedAt + tapInterval() - now;
    }

    static QWidget *targetOf(QObject *watched, const QMouseEvent *mouse)
    {
        if (watched->isWidgetType())
            return static_cast<QWidget *>(watched);
        auto *handle = qobject_cast<QWindow *>(watched);
        if (!handle)
            return nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->windowHandle() != handle)
                continue;
            QWidget *under = top->childAt(mouse->position().toPoint());
            return under ? under : top;
        }
        return nullptr;
    }

    void armStill()
    {
        qint64 soonest = -1;
        for (const Waiter &w : std::as_const(m_waiting)) {
            if (!holdsStill(w.list)) {
                soonest = 0;
                break;
            }
            if (!fingerDown())
                soonest = soonest < 0 ? stillFor() : std::min(soonest, stillFor());
        }
        // With her finger down, its release arms it again.
        if (soonest >= 0)
            m_stillTimer.start(int(std::clamp<qint64>(soonest + 1, 0, tapInterval() + 1)));
    }

    void settle()
    {
        QList<QWidget *> lists;
        for (const Waiter &w : std::as_const(m_waiting))
            if (!lists.contains(w.list.data()))
                lists.append(w.list.data());
        for (QWidget *list : std::as_const(lists))
            if (!holdsStill(list))
                runWaiting(list);
        armStill();
    }

    // Runs the changes waiting for `list` (or for a list that has gone), in
    // the order they came.
    void runWaiting(const QWidget *list)
    {
        for (qsizetype i = 0; i < m_waiting.size();) {
            if (m_waiting.at(i).list != list && m_waiting.at(i).list) {
                ++i;
                continue;
            }
            const Waiter waiter = m_waiting.takeAt(i);
            if (waiter.context)
                waiter.change();
            i = 0; // a change may have changed what waits
        }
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

    Arrival *areaArrival(const QWidget *list, bool make)
    {
        m_areas.removeIf([](const Arrival &a) { return !a.area; });
        for (Arrival &a : m_areas)
            if (a.area == list)
                return &a;
        if (!make)
            return nullptr;
        Arrival arrival;
        arrival.window = const_cast<QWidget *>(list)->window();
        arrival.area = const_cast<QWidget *>(list);
        m_areas.append(arrival);
        return &m_areas.last();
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

    // The lists whose rows moved under the press she made last.
    QList<Arrival *> areasUnderFinger()
    {
        QList<Arrival *> found;
        m_areas.removeIf([](const Arrival &a) { return !a.area; });
        for (Arrival &a : m_areas)
            if (liesIn(m_pressedOn, a.area))
                found.append(&a);
        return found;
    }

    void forget(const Arrival *arrival)
    {
        m_arrivals.removeIf([arrival](const Arrival &a) { return &a == arrival; });
        m_areas.removeIf([arrival](const Arrival &a) { return &a == arrival; });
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
        const QList<Arrival *> areas = areasUnderFinger();
        if (!arrival && areas.isEmpty() && !watched->isWidgetType())
            return false; // judged when it reaches a widget
        m_judged = true;
        m_judgedPress = timestamp;
        Arrival *keeping = arrival && arrival->keepsOff(qint64(timestamp)) ? arrival : nullptr;
        for (Arrival *area : areas)
            if (!keeping && area->keepsOff(qint64(timestamp)))
                keeping = area;
        m_judgedDropped = keeping != nullptr;
        if (!m_judgedDropped) {
            // Seen long enough: this tap and every later one are hers.
            for (Arrival *area : areas)
                forget(area);
            if (arrival)
                forget(arrival);
            return false;
        }
        if (observers().keptOff)
            observers().keptOff(timestamp, keeping->hold());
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
    QList<Arrival> m_arrivals; // one per window
    QList<Arrival> m_areas;    // one per list whose rows moved
    QSet<const QWidget *> m_locked;

    // Her finger.
    bool m_down = false;
    quint64 m_fingerPress = 0;
    QPointer<QWidget> m_pressedOn; // what her last press landed on
    qint64 m_liftedAt = 0;         // when she lifted it
    bool m_liftedOnClock = false;  // on the events' clock, else the app's
    bool m_inTap = false;
    QList<Waiter> m_waiting;
    QTimer m_stillTimer;
};

// Counts each showing and hiding of one pop-up as something come in.
class ShowingFollower : public QObject
{
public:
    explicit ShowingFollower(QWidget *popup) : QObject(popup) { popup->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

const char *const kWentAway = "tcInputGateWentAway";

bool ShowingFollower::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != parent())
        return false;
    auto *popup = static_cast<QWidget *>(watched);
    if (event->type() == QEvent::Show) {
        popup->setProperty(kWentAway, QVariant());
        InputGate::cameIn(popup);
    } else if (event->type() == QEvent::Hide && !popup->property(kWentAway).toBool()) {
        // One that went away was counted when it started to go.
        InputGate::cameIn(popup);
    }
    return false;
}

} // namespace

void InputGate::watchTaps()
{
    Gate::instance().start();
}

void InputGate::cameIn(const QWidget *view)
{
    Gate::instance().arrive(view, nullptr, describeView(view));
}

void InputGate::comesIn(const QWidget *view, QAbstractAnimation *animation)
{
    Gate::instance().arrive(view, animation, describeView(view));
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
    view->setProperty(kWentAway, true);
    Gate::instance().arrive(view, nullptr, describeView(view) + QStringLiteral(" going away"), nullptr, true);
}

void InputGate::rowsMoved(const QWidget *list)
{
    if (!list || !list->isVisible())
        return;
    Gate::instance().arrive(list, nullptr, QStringLiteral("rows moved in ") + describeView(list), list);
}

void InputGate::whenStill(const QWidget *list, const QObject *context, std::function<void()> change)
{
    if (change)
        Gate::instance().whenStill(list, context, std::move(change));
}

bool InputGate::isHeldStill(const QWidget *list)
{
    return Gate::instance().holdsStill(list);
}

bool InputGate::hasWaitingChanges(const QWidget *list)
{
    return Gate::instance().hasWaiting(list);
}

void InputGate::setLocked(const QWidget *screen, bool locked)
{
    Gate::instance().lock(screen, locked);
}

void InputGate::setHoldObserver(std::function<void(const Hold &)> held,
                                std::function<void(quint64 press, const Hold &)> keptOff)
{
    observers().held = std::move(held);
    observers().keptOff = std::move(keptOff);
}
