/*
 * Restyles scroll bars as thin indicators whose handle shows only while a dynamic property is
 * true. apply() sets the style sheet once per bar and restarts a single-shot timer on each value
 * change, so the handle shows until the timer clears the property. install() applies it to
 * existing bars and, through an application-wide Installer filter, to each bar polished later.
 * overlay() turns off an area's own bar and lays a new, mouse-transparent bar over the viewport
 * edge, which a Follower keeps in step with the hidden bar.
 */
#include "platform/ui/ScrollIndicators.h"

#include "platform/Dispatch.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

namespace {

// Marks a bar already styled, so repeated Polish events and later apply() calls leave it alone.
const char *const kApplied = "tcScrollIndicator";
// The property that the style sheet's [scrolling="true"] selector matches.
const char *const kShowing = "scrolling";

// Thin, no arrows, no track; the handle only while "scrolling" is set.
QString styleSheet()
{
    // With thickness 4 the bar is 4px wide and its handle's corners have a 2px radius.
    return QStringLiteral(
               "QScrollBar { background: transparent; border: none; margin: 0; }"
               "QScrollBar:vertical { width: %1px; }"
               "QScrollBar:horizontal { height: %1px; }"
               "QScrollBar::handle { background: transparent; border-radius: %2px; }"
               "QScrollBar::handle:vertical { min-height: 24px; }"
               "QScrollBar::handle:horizontal { min-width: 24px; }"
               "QScrollBar[scrolling=\"true\"]::handle { background: rgba(0, 0, 0, 110); }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(ScrollIndicators::thickness)
        .arg(ScrollIndicators::thickness / 2);
}

void setShowing(QScrollBar *bar, bool showing)
{
    // Skips the repolish when nothing changes, since valueChanged fires on every scroll step.
    if (bar->property(kShowing).toBool() == showing)
        return;
    bar->setProperty(kShowing, showing);
    // Qt evaluates property selectors in style sheets only while polishing, so without unpolish
    // and polish the handle would keep its old colour.
    bar->style()->unpolish(bar);
    bar->style()->polish(bar);
    bar->update();
}

class Installer : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Each widget gets a Polish event before it is first shown, so bars created after
        // install() are caught here; returning the base result never blocks the event.
        if (event->type() == QEvent::Polish)
            if (auto *bar = qobject_cast<QScrollBar *>(watched); bar && !bar->property(kApplied).toBool())
                ScrollIndicators::apply(bar);
        return QObject::eventFilter(watched, event);
    }
};

// Keeps an overlaid indicator on the viewport's edge and in step with the
// area's own bar.
class Follower : public QObject
{
public:
    // Parented to the indicator, so it is deleted along with it.
    Follower(QAbstractScrollArea *area, QScrollBar *source, QScrollBar *indicator)
        : QObject(indicator), m_area(area), m_source(source), m_indicator(indicator)
    {
        area->installEventFilter(this);
        area->viewport()->installEventFilter(this);
        connect(source, &QAbstractSlider::rangeChanged, this, &Follower::follow);
        connect(source, &QAbstractSlider::valueChanged, this, &Follower::follow);
        follow();
    }

    void follow()
    {
        // The page step has no signal of its own; it changes with the range.
        m_indicator->setPageStep(m_source->pageStep());
        m_indicator->setRange(m_source->minimum(), m_source->maximum());
        m_indicator->setValue(m_source->value());
        // When there is nothing to scroll (minimum equals maximum) the indicator hides.
        m_indicator->setVisible(m_source->maximum() > m_source->minimum());
        place();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            follow();
        return QObject::eventFilter(watched, event);
    }

private:
    void place()
    {
        // The indicator is a child of the area, so the viewport's geometry is in the same
        // coordinates; a viewport at 0,0 and 300 wide puts a vertical indicator at x 296, 4 wide.
        const QRect view = m_area->viewport()->geometry();
        const int t = ScrollIndicators::thickness;
        if (m_indicator->orientation() == Qt::Horizontal)
            m_indicator->setGeometry(view.left(), view.bottom() + 1 - t, view.width(), t);
        else
            m_indicator->setGeometry(view.right() + 1 - t, view.top(), t, view.height());
        // Keeps it stacked above the viewport.
        m_indicator->raise();
    }

    QAbstractScrollArea *m_area;
    QScrollBar *m_source;
    QScrollBar *m_indicator;
};

} // namespace

namespace ScrollIndicators {

QScrollBar *overlay(QAbstractScrollArea *area, Qt::Orientation orientation)
{
    QScrollBar *source;
    if (orientation == Qt::Horizontal) {
        // The hidden bar still holds the scroll position and stays the source the indicator
        // follows.
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        source = area->horizontalScrollBar();
    } else {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        source = area->verticalScrollBar();
    }
    auto *indicator = new QScrollBar(orientation, area);
    indicator->setObjectName(orientation == Qt::Horizontal ? QStringLiteral("horizontalIndicator")
                                                           : QStringLiteral("verticalIndicator"));
    indicator->setFocusPolicy(Qt::NoFocus);
    // Presses pass through to the content underneath.
    indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    apply(indicator);
    new Follower(area, source, indicator);
    return indicator;
}

void apply(QScrollBar *bar)
{
    if (!bar || bar->property(kApplied).toBool())
        return;
    bar->setProperty(kApplied, true);
    bar->setProperty(kShowing, false);
    bar->setStyleSheet(styleSheet());
    // Restarted on each value change, so the handle hides only once scrolling has paused.
    auto *linger = new QTimer(bar);
    linger->setSingleShot(true);
    QObject::connect(linger, &QTimer::timeout, bar, [bar] { setShowing(bar, false); });
    QObject::connect(bar, &QAbstractSlider::valueChanged, bar, [bar, linger] {
        setShowing(bar, true);
        linger->start(Dispatch::scaled(lingerMs));
    });
}

bool isShowing(const QScrollBar *bar)
{
    return bar && bar->property(kShowing).toBool();
}

void install()
{
    static bool installed = false;
    // The cast is null under a plain QCoreApplication, in which case nothing is installed and the
    // guard stays unset.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (installed || !app)
        return;
    installed = true;
    app->installEventFilter(new Installer(app));
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *bar = qobject_cast<QScrollBar *>(widget))
            apply(bar);
}

} // namespace ScrollIndicators
