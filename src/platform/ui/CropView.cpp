/*
 * Draws a picture under a centred crop frame and turns mouse drags and wheel turns into pans and
 * zooms of the CropGeometry it owns, which holds the frame size, zoom and position. Each change
 * repaints and emits changed(). setTransforming merges the drag and wheel flags, so transformBegan
 * and transformEnded come once for overlapping gestures. A wheel gesture has no end event of its
 * own, so a single-shot timer closes it after a pause.
 */
#include "platform/ui/CropView.h"

#include "platform/Dispatch.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>

namespace {
// Only the shown copy is capped. Painting stretches it into the geometry's image rect, so its
// pixel size does not change what is cropped.
constexpr int kLargestShownSide = 2048;
constexpr int kWheelIdleMs = 300; // a wheel "pinch" ends after this pause
} // namespace

CropView::CropView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cropView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
    m_wheelEnd.setSingleShot(true);
    // When the pause runs out, only the wheel flag clears. A drag still under way keeps the
    // gesture open.
    connect(&m_wheelEnd, &QTimer::timeout, this, [this] { setTransforming(m_dragging, false); });
}

void CropView::setDisplayImage(const QImage &image)
{
    m_display = image;
    // For example, a 4000 × 3000 picture becomes 2048 × 1536, while a 1000 × 800 one is kept as it
    // is.
    if (m_display.width() > kLargestShownSide || m_display.height() > kLargestShownSide)
        m_display =
            m_display.scaled(kLargestShownSide, kLargestShownSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    update();
}

QRectF CropView::frameRect() const
{
    const QSizeF s = m_geometry.cropSize();
    // Centres the crop size in the widget. With a 600 × 400 view and a 320 × 240 frame, the
    // top-left is (140, 80).
    return {QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s};
}

void CropView::setZoom(double zoom)
{
    m_geometry.setZoom(zoom);
    update();
    Q_EMIT changed();
}

void CropView::setCropSize(const QSizeF &size)
{
    m_geometry.setCropSize(size);
    update();
    Q_EMIT changed();
}

void CropView::resetTransform()
{
    m_geometry.reset();
    update();
    Q_EMIT changed();
}

void CropView::setTransforming(bool dragging, bool wheeling)
{
    // Compares the combined state before and after, so a wheel turn during a drag emits nothing
    // new, and the end signal waits until both have stopped.
    const bool before = isTransforming();
    m_dragging = dragging;
    m_wheeling = wheeling;
    const bool now = isTransforming();
    if (!before && now)
        Q_EMIT transformBegan();
    else if (before && !now)
        Q_EMIT transformEnded();
}

void CropView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QRectF frame = frameRect();
    if (!m_display.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image rect is in frame coordinates, so it is shifted by the frame's top-left into
        // view coordinates.
        p.drawImage(m_geometry.imageRectInFrame().translated(frame.topLeft()), m_display, QRectF(m_display.rect()));
    }
    // Dim what falls outside the frame, and outline the frame.
    QPainterPath outside;
    outside.addRect(rect());
    // A path's default odd-even fill turns the inner rect into a hole, so only the area outside
    // the frame is dimmed.
    outside.addRect(frame);
    p.fillPath(outside, QColor(0, 0, 0, 150));
    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    // The half-pixel inset keeps the 1-pixel pen on the frame's own pixels.
    p.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
}

void CropView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_lastPos = event->position();
    setCursor(Qt::ClosedHandCursor);
    // Keeps the wheel flag as it is, so a press does not end a wheel gesture in progress.
    setTransforming(true, m_wheeling);
}

void CropView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    // Pans by the movement since the previous event, so the picture follows the pointer.
    m_geometry.panBy(event->position() - m_lastPos);
    m_lastPos = event->position();
    update();
    Q_EMIT changed();
}

void CropView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    // Applies the movement between the last move event and the release before the drag ends.
    m_geometry.panBy(event->position() - m_lastPos);
    setCursor(Qt::OpenHandCursor);
    update();
    Q_EMIT changed();
    // The drag ends after changed(), so listeners see the final position before transformEnded.
    setTransforming(false, m_wheeling);
}

void CropView::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    event->accept();
    setTransforming(m_dragging, true);
    // Zoom is multiplied by kWheelStep for every 120 units. One notch up gives ×1.1, one notch
    // down ÷1.1, and half a notch ×√1.1 ≈ 1.049.
    m_geometry.setZoom(m_geometry.zoom() * std::pow(kWheelStep, delta / 120.0));
    update();
    Q_EMIT changed();
    // Every wheel event restarts the single-shot timer, so the gesture ends only after a quiet
    // pause.
    m_wheelEnd.start(Dispatch::scaled(kWheelIdleMs));
}
