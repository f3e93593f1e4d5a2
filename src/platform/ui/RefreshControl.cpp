#include "RefreshControl.h"
#include "BaseViewController.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTouchEvent>
#include <QWheelEvent>

namespace {

constexpr int kWheelPauseMs = 400; // a pause after which wheel turns count anew
constexpr int kRefreshSpinMs = 50;

// A widget whose screen has its touches switched off gets no input.
bool inputLocked(const QWidget *w)
{
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (auto *vc = qobject_cast<const BaseViewController *>(p); vc && !vc->isUserInteractionEnabled())
            return true;
    return false;
}

} // namespace

RefreshControl::RefreshControl(QAbstractScrollArea *view, Edge edge) : QWidget(view), m_view(view), m_edge(edge)
{
    setObjectName(edge == Edge::Top ? QStringLiteral("refreshHeader") : QStringLiteral("refreshFooter"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    m_spin.setInterval(kRefreshSpinMs);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 30) % 360;
        update();
    });
    // Drags that start on a row's widgets reach those widgets, not the
    // viewport: watch the application's events and keep what concerns the
    // view (its input, and the resizes of the view and its viewport).
    qApp->installEventFilter(this);
}

RefreshControl::~RefreshControl()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

QString RefreshControl::text() const
{
    const bool top = m_edge == Edge::Top;
    switch (m_state) {
    case State::Idle:
        return {};
    case State::Pulling:
        return top ? QStringLiteral("下拉可以刷新") : QStringLiteral("上拉可以加载更多");
    case State::Armed:
        return top ? QStringLiteral("松开立即刷新") : QStringLiteral("松开立即加载更多");
    case State::Refreshing:
        return top ? QStringLiteral("正在刷新...") : QStringLiteral("正在加载...");
    }
    return {};
}

void RefreshControl::beginRefreshing()
{
    if (m_state == State::Refreshing)
        return;
    m_pressed = false;
    m_pull = 0;
    m_state = State::Refreshing;
    m_spin.start();
    place();
    show();
    raise();
    update();
}

void RefreshControl::endRefreshing()
{
    if (m_state != State::Refreshing)
        return;
    m_state = State::Idle;
    m_spin.stop();
    m_pull = 0;
    m_wheelPull = 0;
    hide();
    QPointer<RefreshControl> self(this);
    Q_EMIT refreshEnded();
    if (!self)
        return;
    if (RefreshControlDelegate *d = m_delegate.get())
        d->refreshViewEndRefreshing(this);
}

void RefreshControl::start()
{
    beginRefreshing();
    QPointer<RefreshControl> self(this);
    Q_EMIT refreshStarted();
    if (!self)
        return;
    if (RefreshControlDelegate *d = m_delegate.get())
        d->refreshViewBeginRefreshing(this);
}

bool RefreshControl::atEdge() const
{
    if (!m_view)
        return false;
    const QScrollBar *bar = m_view->verticalScrollBar();
    if (!bar || bar->maximum() <= bar->minimum())
        return true; // nothing to scroll: both edges at once
    return m_edge == Edge::Top ? bar->value() <= bar->minimum() : bar->value() >= bar->maximum();
}

// Input aimed at the view's content: the viewport or anything inside it.
bool RefreshControl::concerns(QObject *watched) const
{
    if (!m_view || !watched->isWidgetType())
        return false;
    QWidget *viewport = m_view->viewport();
    auto *w = static_cast<QWidget *>(watched);
    if (w != viewport && !viewport->isAncestorOf(w))
        return false;
    return m_view->isVisible() && m_view->isEnabled() && !inputLocked(m_view);
}

bool RefreshControl::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        if (m_view && (watched == m_view || watched == m_view->viewport()) && isVisible())
            place();
        return false;
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton && concerns(watched))
            handlePress(me->globalPosition());
        return false;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (m_pressed && concerns(watched))
            handleMove(me->globalPosition());
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (m_pressed && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && concerns(watched))
            handleRelease();
        return false;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto *te = static_cast<QTouchEvent *>(event);
        if (te->points().isEmpty() || !concerns(watched))
            return false;
        const QPointF global = te->points().constFirst().globalPosition();
        if (event->type() == QEvent::TouchBegin)
            handlePress(global);
        else if (m_pressed)
            event->type() == QEvent::TouchUpdate ? handleMove(global) : handleRelease();
        return false;
    }
    case QEvent::Wheel: {
        // A wheel event passes every widget on its way up from the one under
        // the pointer; take it once, where it reaches the viewport.
        auto *we = static_cast<QWheelEvent *>(event);
        if (!m_view || watched != m_view->viewport() || !concerns(watched))
            return false;
        handleWheel(we->pixelDelta(), we->angleDelta());
        return false;
    }
    default:
        return false;
    }
}

// Each step works from the global position alone, so that an event seen
// twice (once per widget on its way up) changes nothing the second time.
void RefreshControl::handlePress(const QPointF &global)
{
    if (m_state == State::Refreshing)
        return;
    if (m_pressed && global == m_pressAt)
        return;
    m_pressed = true;
    m_pressAt = global;
    m_pressAtEdge = atEdge();
    setPull(0);
}

void RefreshControl::handleMove(const QPointF &global)
{
    if (m_state == State::Refreshing)
        return;
    const qreal dy = global.y() - m_pressAt.y();
    setPull(m_pressAtEdge ? (m_edge == Edge::Top ? dy : -dy) : 0);
}

void RefreshControl::handleRelease()
{
    m_pressed = false;
    if (m_state == State::Refreshing)
        return;
    if (m_state == State::Armed) {
        start();
        return;
    }
    setPull(0);
}

void RefreshControl::handleWheel(const QPoint &pixelDelta, const QPoint &angleDelta)
{
    if (m_state == State::Refreshing || m_pressed)
        return;
    // Points toward the content's start are positive: a turn up at the top.
    const qreal delta = !pixelDelta.isNull() ? pixelDelta.y() : angleDelta.y() / 2.0;
    const qreal toward = m_edge == Edge::Top ? delta : -delta;
    if (m_lastWheel.isValid() && m_lastWheel.elapsed() > kWheelPauseMs)
        m_wheelPull = 0;
    m_lastWheel.restart();
    if (toward <= 0 || !atEdge()) {
        m_wheelPull = 0;
        return;
    }
    m_wheelPull += toward;
    if (m_wheelPull >= threshold) {
        m_wheelPull = 0;
        start();
    }
}

void RefreshControl::setPull(qreal distance)
{
    m_pull = std::max<qreal>(0, distance);
    const State next = m_pull >= threshold ? State::Armed : m_pull > 0 ? State::Pulling : State::Idle;
    if (next == State::Idle) {
        m_state = State::Idle;
        hide();
        return;
    }
    m_state = next;
    place();
    show();
    raise();
    update();
}

void RefreshControl::place()
{
    if (!m_view)
        return;
    const QRect port = m_view->viewport()->geometry();
    const int h = m_state == State::Refreshing ? threshold : int(std::min<qreal>(m_pull, threshold));
    if (m_edge == Edge::Top)
        setGeometry(port.x(), port.y(), port.width(), h);
    else
        setGeometry(port.x(), port.y() + port.height() - h, port.width(), h);
}

void RefreshControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(245, 245, 245));
    const QColor ink(120, 120, 120);

    // Content stands at the edge the list was pulled from; it is threshold
    // high and slides in with the pull.
    const int top = m_edge == Edge::Top ? height() - threshold : 0;
    const QRect band(0, top, width(), threshold);

    QFont f = font();
    f.setPixelSize(13);
    p.setFont(f);
    const QString label = text();
    const int textWidth = QFontMetrics(f).horizontalAdvance(label);
    const QRect textRect((width() - textWidth) / 2, band.top(), textWidth, band.height());
    p.setPen(ink);
    p.drawText(textRect, Qt::AlignCenter, label);

    // The sign beside the text: an arrow that turns once armed, or a
    // turning arc while refreshing.
    const QPointF centre(textRect.left() - 24, band.center().y() + 0.5);
    if (m_state == State::Refreshing) {
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(centre.x() - 8, centre.y() - 8, 16, 16), -m_spinAngle * 16, 270 * 16);
        return;
    }
    // Points away from the edge while pulling, toward it once letting go refreshes.
    bool down = m_edge == Edge::Top;
    if (m_state == State::Armed)
        down = !down;
    const qreal s = down ? 1 : -1;
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(centre.x(), centre.y() - 9 * s), QPointF(centre.x(), centre.y() + 9 * s));
    QPainterPath head;
    head.moveTo(centre.x() - 5, centre.y() + 4 * s);
    head.lineTo(centre.x(), centre.y() + 9 * s);
    head.lineTo(centre.x() + 5, centre.y() + 4 * s);
    p.drawPath(head);
}
