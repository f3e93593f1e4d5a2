#pragma once
#include "platform/WeakDelegate.h"
#include <QPointer>
#include <QWidget>

class QVariantAnimation;
class ScanImageView;
class ZoomImageView;

// The host of a picture viewer, told when the viewer has closed.
class ScanImageDelegate
{
public:
    virtual ~ScanImageDelegate() = default;
    virtual void RemoveView() = 0;
};

// The full-screen picture viewer: black, zoomed by pinching (or the wheel),
// moved by dragging while zoomed, closed by a tap, which slides it down by
// its own height and then tells the delegate. The host keeps the viewer and
// shows it again and again; zoom and offset stay between showings.
class ScanImageView : public QWidget
{
    Q_OBJECT
public:
    // A viewer without a picture view, gestures or delegate.
    explicit ScanImageView(QWidget *parent = nullptr);
    // The viewer over `frame`. The delegate is not owned; when it is also a
    // QObject, the viewer stops calling it once it is destroyed.
    ScanImageView(const QRect &frame, ScanImageDelegate *delegate, QWidget *parent = nullptr);
    ~ScanImageView() override;

    ZoomImageView *imageV() const { return m_imageV; }
    float scale() const { return m_scale; } // the accumulated zoom, 1.0 at creation
    ScanImageDelegate *delegate() const;

    // The gesture handlers. `scale` is the pinch's change since the last
    // call, `translation` the pan's movement since the last call.
    void tap();
    void pinchGesture(Qt::GestureState state, qreal scale);
    void panGes(Qt::GestureState state, const QPointF &translation);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void springBack();

    ZoomImageView *m_imageV = nullptr;
    WeakDelegate<ScanImageDelegate> m_delegate;
    float m_scale = 1.0f;
    bool m_gestures = false;
    // Mouse tracking: a press that moves becomes a pan, one that does not a tap.
    bool m_pressed = false, m_panning = false;
    QPointF m_pressPos, m_lastPos;
    QPointer<QVariantAnimation> m_spring;
};
