/*
 * Lets the teacher zoom a PDF view in steps relative to its fit-to-width size, and pan it by
 * dragging. Every zoom input (pinch, native trackpad zoom, Ctrl+wheel, double click) goes through
 * zoomBy. zoomBy clamps the new zoom, hands it to applyZoom, then moves the scroll bars so the
 * content point under the pointer stays put. m_relative is the only zoom state. At 1 the view
 * stays in FitToWidth mode; above 1 a Custom factor is built from fittedFactor, and resizeEvent
 * rebuilds that factor. Press, move and release share the press position and press-time scroll
 * offsets to pan.
 */
#include "assignments/ui/ZoomablePdfView.h"

#include <QApplication>
#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPdfDocument>
#include <QPinchGesture>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace {

// One notch of the wheel zooms by this much.
constexpr qreal kWheelStep = 1.2;

} // namespace

ZoomablePdfView::ZoomablePdfView(QWidget *parent) : QPdfView(parent)
{
    setPageMode(PageMode::MultiPage);
    setZoomMode(ZoomMode::FitToWidth);
    viewport()->grabGesture(Qt::PinchGesture);
}

// Divides the viewport width, less margins, by the widest page converted from points to pixels at
// the primary screen's logical DPI over 72. For example, a 612-point page at 96 DPI is 816 pixels,
// so a usable width of 1632 gives 2.0. With no document, no pages or no width it falls back to 1.
qreal ZoomablePdfView::fittedFactor() const
{
    const QPdfDocument *pdf = document();
    qreal widest = 0;
    for (int page = 0, pages = pdf ? pdf->pageCount() : 0; page < pages; ++page)
        widest = std::max(widest, pdf->pagePointSize(page).width());
    // The view draws a page of one point as this many pixels at zoom 1.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal pixelsPerPoint = screen ? screen->logicalDotsPerInch() / 72.0 : 1.0;
    const QMargins margins = documentMargins();
    const int width = viewport()->width() - margins.left() - margins.right();
    if (widest <= 0 || width <= 0)
        return 1.0;
    return width / (widest * pixelsPerPoint);
}

void ZoomablePdfView::applyZoom(qreal relative)
{
    // Anything within rounding of 1 returns to FitToWidth, so the pages then track width changes
    // on their own.
    m_relative = std::clamp(relative, 1.0, kMaxZoom);
    if (m_relative <= 1.0 + 1e-6) {
        m_relative = 1.0;
        setZoomMode(ZoomMode::FitToWidth);
        return;
    }
    setZoomFactor(fittedFactor() * m_relative);
    setZoomMode(ZoomMode::Custom);
}

void ZoomablePdfView::zoomBy(qreal factor, const QPointF &anchor)
{
    const qreal before = m_relative;
    const qreal target = std::clamp(before * factor, 1.0, kMaxZoom);
    // Nothing moves when the clamp leaves the zoom unchanged, for example zooming in while already
    // at kMaxZoom.
    if (std::abs(target - before) < 1e-6)
        return;
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    const QMargins margins = documentMargins();
    // The document point under the anchor, in pixels of the content.
    const QPointF content(h->value() + anchor.x() - margins.left(), v->value() + anchor.y() - margins.top());
    applyZoom(target);
    // Uses m_relative after applyZoom's clamp. For example, a content x of 300 at zoom 1 becomes
    // 600 at zoom 2, so the bar is set to 600 plus the left margin minus the anchor x.
    const qreal ratio = m_relative / before;
    h->setValue(qRound(content.x() * ratio + margins.left() - anchor.x()));
    v->setValue(qRound(content.y() * ratio + margins.top() - anchor.y()));
}

bool ZoomablePdfView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Gesture) {
        auto *gestures = static_cast<QGestureEvent *>(event);
        // gesture() is null when the event carries no pinch, so other gestures fall through to
        // QPdfView.
        if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zoomBy(pinch->scaleFactor(), viewport()->mapFromGlobal(pinch->centerPoint()));
            gestures->accept(pinch);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The native gesture value is an increment, so adding 1 turns it into the
            // multiplicative factor zoomBy expects.
            zoomBy(1.0 + gesture->value(), gesture->position());
            return true;
        }
    }
    return QPdfView::viewportEvent(event);
}

void ZoomablePdfView::resizeEvent(QResizeEvent *event)
{
    QPdfView::resizeEvent(event);
    // A zoomed document keeps its zoom relative to the new width.
    if (m_relative > 1.0)
        setZoomFactor(fittedFactor() * m_relative);
}

void ZoomablePdfView::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QPdfView::wheelEvent(event);
        return;
    }
    if (const int delta = event->angleDelta().y())
        zoomBy(std::pow(kWheelStep, delta / 120.0), event->position());
    event->accept();
}

void ZoomablePdfView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QPdfView::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressPos = event->position().toPoint();
    m_pressScroll = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    event->accept();
}

void ZoomablePdfView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        QPdfView::mouseMoveEvent(event);
        return;
    }
    const QPoint moved = event->position().toPoint() - m_pressPos;
    // Panning starts only past the platform drag distance, so a click with slight jitter does not
    // shift the pages.
    if (!m_dragging && moved.manhattanLength() >= QApplication::startDragDistance())
        m_dragging = true;
    if (m_dragging) {
        // The pages follow the finger.
        horizontalScrollBar()->setValue(m_pressScroll.x() - moved.x());
        verticalScrollBar()->setValue(m_pressScroll.y() - moved.y());
    }
    event->accept();
}

void ZoomablePdfView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) {
        QPdfView::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    m_dragging = false;
    event->accept();
}

void ZoomablePdfView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QPdfView::mouseDoubleClickEvent(event);
        return;
    }
    // In to twice the fitted width; once zoomed, back to it.
    zoomBy(m_relative > 1.0 ? 1.0 / m_relative : kDoubleTapZoom, event->position());
    event->accept();
}
