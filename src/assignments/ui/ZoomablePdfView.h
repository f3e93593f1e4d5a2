#pragma once
#include <QPdfView>
#include <QPoint>
#include <QPointF>

// A PDF shown page under page at the width of the view, which the teacher
// zooms from there: a pinch, the wheel with Ctrl held, or a double tap
// (in to twice the fitted width; when zoomed, back to it). The point under
// the fingers or the pointer stays where it is. Zoomed, the pages scroll
// both ways: by the wheel, the bars or a drag. The zoom stays between the
// fitted width and kMaxZoom times it, relative to the fitted width, so that
// a resized view keeps it; at the fitted width the pages follow the view's
// width again.
class ZoomablePdfView : public QPdfView
{
    Q_OBJECT
public:
    static constexpr qreal kMaxZoom = 4.0;
    static constexpr qreal kDoubleTapZoom = 2.0;

    explicit ZoomablePdfView(QWidget *parent = nullptr);

    // The zoom relative to the fitted width: 1 when fitted.
    qreal relativeZoom() const { return m_relative; }
    // Multiplies the zoom by `factor` (within the limits), keeping the point
    // of the document under `anchor` (viewport coordinates) in place.
    void zoomBy(qreal factor, const QPointF &anchor);

protected:
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // The zoom factor at which the widest page fills the view's width.
    qreal fittedFactor() const;
    void applyZoom(qreal relative);

    qreal m_relative = 1.0;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressPos;
    QPoint m_pressScroll;
};
