/*
 * Paints a progress ring and throttles how often it repaints. setProgress stores each report at
 * once. With a known total, it sends repaints through requestRepaint, which paints at once only if
 * the last paint is at least minRepaintIntervalMs old; otherwise it arms a single-shot timer for
 * the rest of the interval. With no known total, a repeating timer advances a spin angle and
 * repaints, and it runs only while the widget is visible. paintEvent records when and what it
 * painted, and this drives the throttle.
 */
#include "DownloadRingView.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kSpinIntervalMs = 50;
constexpr int kSpinStep = 18;     // degrees per step: one turn in a second
constexpr int kSpinArc = 90;      // degrees of the turning arc
constexpr qreal kThickness = 0.3; // share of the radius the ring band takes
} // namespace

DownloadRingView::DownloadRingView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("downloadRing"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Mouse events pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_repaintTimer.setSingleShot(true);
    connect(&m_repaintTimer, &QTimer::timeout, this, [this] { update(); });
    m_spinTimer.setInterval(kSpinIntervalMs);
    connect(&m_spinTimer, &QTimer::timeout, this, [this] {
        // Keeps the angle within 0 to 359. For example, 342 + 18 wraps to 0.
        m_spinAngle = (m_spinAngle + kSpinStep) % 360;
        update();
    });
}

void DownloadRingView::setFillColor(const QColor &color)
{
    m_fill = color;
    update();
}

void DownloadRingView::setStrokeColor(const QColor &color)
{
    m_stroke = color;
    update();
}

void DownloadRingView::setRadiusRatio(qreal ratio)
{
    // Above 0.5 the ring would not fit in the smaller side. At 0, paintEvent draws nothing.
    m_radiusRatio = std::clamp(ratio, 0.0, 0.5);
    update();
}

void DownloadRingView::setProgress(qint64 expected, qint64 received)
{
    const bool indeterminate = expected <= 0;
    // For example, expected 200 and received 50 give 0.25. Received beyond expected is clamped to
    // 1.
    const qreal fraction = indeterminate ? 0.0 : std::clamp(qreal(received) / qreal(expected), 0.0, 1.0);
    // qFuzzyCompare fails near zero, so 1 is added to both sides. A repeated report changes
    // nothing and arms no timer.
    if (indeterminate == m_indeterminate && qFuzzyCompare(1.0 + fraction, 1.0 + m_fraction))
        return;
    const bool modeChanged = indeterminate != m_indeterminate;
    m_indeterminate = indeterminate;
    m_fraction = fraction;
    if (modeChanged) {
        // Switching to no known total starts the spin; switching back stops it.
        updateSpin();
        update(); // a change of kind shows at once
        return;
    }
    requestRepaint();
}

void DownloadRingView::reset()
{
    // Drops a held-back repaint, so old progress is not painted after the reset.
    m_repaintTimer.stop();
    m_indeterminate = false;
    m_fraction = 0;
    updateSpin();
    update();
}

void DownloadRingView::requestRepaint()
{
    if (m_indeterminate || m_repaintTimer.isActive())
        return; // the spin or the pending repaint will show it
    // Before the first paint the timer is invalid, so the whole interval counts as passed and the
    // report paints at once. At 30 ms after a paint, the timer is armed for 70 ms.
    const qint64 since = m_sinceRepaint.isValid() ? m_sinceRepaint.elapsed() : minRepaintIntervalMs;
    if (since >= minRepaintIntervalMs)
        update();
    else
        m_repaintTimer.start(int(minRepaintIntervalMs - since));
}

void DownloadRingView::updateSpin()
{
    // A hidden view does not spin, so hidden rows use no timer ticks.
    if (m_indeterminate && isVisible())
        m_spinTimer.start();
    else
        m_spinTimer.stop();
}

void DownloadRingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateSpin();
}

void DownloadRingView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateSpin();
}

void DownloadRingView::paintEvent(QPaintEvent *)
{
    // The clock restarts here, not in requestRepaint, so every real paint counts, including those
    // Qt asks for itself.
    m_sinceRepaint.restart();
    // Recorded before the size check, so it follows m_fraction even when nothing is drawn.
    m_shown = m_fraction;

    const qreal side = std::min(width(), height());
    const qreal outer = side * m_radiusRatio;
    if (outer <= 0)
        return;
    const qreal band = outer * kThickness;
    // A pen as wide as the band, drawn on this line, covers from outer − band to outer. With outer
    // 20, band is 6 and mid is 17.
    const qreal mid = outer - band / 2; // the band's centre line
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QRectF arcRect(centre.x() - mid, centre.y() - mid, 2 * mid, 2 * mid);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The closed track.
    p.setPen(QPen(m_fill, band, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(arcRect);

    // Qt's angles run counter-clockwise from three o'clock, in 1/16 degree.
    p.setPen(QPen(m_stroke, band, Qt::SolidLine, Qt::FlatCap));
    if (m_indeterminate) {
        // Starts at twelve o'clock, moved back by the spin angle, and sweeps 90 degrees with a
        // negative span, so the arc turns clockwise as the angle grows.
        p.drawArc(arcRect, (90 - m_spinAngle) * 16, -kSpinArc * 16);
    } else if (m_fraction >= 1.0) {
        // A full fraction is drawn as a closed ellipse rather than as an arc whose ends meet.
        p.drawEllipse(arcRect);
    } else if (m_fraction > 0) {
        // A negative span runs clockwise from twelve o'clock. A fraction of 0.25 gives −1440,
        // which is a quarter turn.
        p.drawArc(arcRect, 90 * 16, -int(std::lround(m_fraction * 360 * 16)));
    }
}
