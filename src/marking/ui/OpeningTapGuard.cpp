#include "marking/ui/OpeningTapGuard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

namespace {

// When, in the window system's clock, the last tap anywhere in the
// application ended: the release that changed what is shown, when one did.
class OpeningTapClock : public QObject
{
public:
    static OpeningTapClock &instance()
    {
        static auto *clock = new OpeningTapClock;
        return *clock;
    }

    void start()
    {
        if (m_started || !qApp)
            return;
        qApp->installEventFilter(this);
        m_started = true;
    }
    bool knows() const { return m_known; }
    quint64 lastRelease() const { return m_lastRelease; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            m_lastRelease = static_cast<QMouseEvent *>(event)->timestamp();
            m_known = true;
        }
        return false;
    }

private:
    bool m_started = false;
    bool m_known = false;
    quint64 m_lastRelease = 0;
};

} // namespace

void OpeningTapGuard::watchTaps()
{
    OpeningTapClock::instance().start();
}

OpeningTapGuard::OpeningTapGuard(QWidget *screen) : QObject(screen), m_screen(screen)
{
    watchTaps();
}

OpeningTapGuard::~OpeningTapGuard()
{
    disarm();
}

void OpeningTapGuard::addControl(QWidget *control)
{
    if (control)
        m_controls.append(control);
}

void OpeningTapGuard::screenShown()
{
    const OpeningTapClock &clock = OpeningTapClock::instance();
    if (!clock.knows() || !qApp)
        return;
    m_openedAt = clock.lastRelease();
    m_dropping = false;
    m_releaseOnItsWay = false;
    if (!m_armed) {
        qApp->installEventFilter(this);
        m_armed = true;
    }
}

void OpeningTapGuard::disarm()
{
    if (m_armed && qApp)
        qApp->removeEventFilter(this);
    m_armed = false;
    m_dropping = false;
    m_releaseOnItsWay = false;
}

bool OpeningTapGuard::covers(const QObject *receiver) const
{
    if (!receiver || !receiver->isWidgetType())
        return false;
    for (const QObject *o = receiver; o; o = o->parent()) {
        if (o == m_screen)
            return true;
        for (const QPointer<QWidget> &control : m_controls)
            if (o == control)
                return true;
    }
    return false;
}

bool OpeningTapGuard::closeAfterOpening(quint64 timestamp) const
{
    // Either way round: an event stamped a little before the release was
    // made before the screen came, and a clock that started again is no
    // reason to keep taps off for good.
    const qint64 interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const qint64 since = qint64(timestamp - m_openedAt);
    return since > -interval && since < interval;
}

bool OpeningTapGuard::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        break;
    default:
        return false;
    }
    const auto *mouse = static_cast<const QMouseEvent *>(event);
    const quint64 timestamp = mouse->timestamp();
    if (m_dropping) {
        // The release ends the tap wherever it goes (the window has it
        // before the control does); the next tap is measured from it.
        if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton) {
            m_dropping = false;
            m_openedAt = timestamp;
            m_releaseOnItsWay = true;
        }
        return covers(watched);
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) {
        // The release of a tap kept off, on its way from the window to the
        // control, is kept off too.
        return m_releaseOnItsWay && type == QEvent::MouseButtonRelease && timestamp == m_openedAt && covers(watched);
    }
    m_releaseOnItsWay = false;
    if (!closeAfterOpening(timestamp)) {
        // The interval is over: this tap and every later one are hers.
        disarm();
        return false;
    }
    if (!covers(watched))
        return false;
    m_dropping = true;
    return true;
}
