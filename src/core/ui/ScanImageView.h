#pragma once
#include "platform/WeakDelegate.h"
#include <QPointer>
#include <QWidget>
#include <functional>

class BaseViewController;
class NavigationController;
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
//
// Shown over a host screen (showOver), it covers the host's whole area for
// as long as it is up, whatever size the host takes meanwhile (its
// navigation bar hiding or showing), and it is a cover for the keys: while
// it is up they reach the viewer or nothing. From its first frame it is a
// cover for taps too: while it slides in, taps, drags and wheel turns reach
// nothing, neither the viewer nor the part of the host it has not reached
// yet nor the bar it is about to hide (InputGate); sliding away, it lets
// taps through to what it uncovers. Once it has slid away the screen is as it was: the
// bar shows again, the input that was typing as the viewer came types again
// (unless a tap ended that typing meanwhile), any other input stays as it
// was.
//
// Hiding the bar is the host screen's wish, which its navigation controller
// applies only while that screen is on top: a screen pushed over the host,
// or the one the stack returns to when the host leaves it, has its own bar.
class ScanImageView : public QWidget
{
    Q_OBJECT
public:
    // Whether the host's navigation bar hides while the viewer is up.
    enum class Bar { Kept, Hidden };
    // Whether the viewer slides up from below the host or is there at once.
    enum class Entry { Slide, AtOnce };

    // A viewer without a picture view, gestures or delegate.
    explicit ScanImageView(QWidget *parent = nullptr);
    // The viewer over `frame`. The delegate is not owned; when it is also a
    // QObject, the viewer stops calling it once it is destroyed.
    ScanImageView(const QRect &frame, ScanImageDelegate *delegate, QWidget *parent = nullptr);
    ~ScanImageView() override;

    ZoomImageView *imageV() const { return m_imageV; }
    float scale() const { return m_scale; } // the accumulated zoom, 1.0 at creation
    ScanImageDelegate *delegate() const;

    // Shows the viewer as `host`'s top child, sliding up from just below it
    // over 0.3 s; when it is in place the host screen wishes its navigation
    // bar hidden (Bar::Hidden). A tap slides it down again; then the wish
    // ends, the keys go back, the viewer hides and the delegate hears
    // RemoveView.
    void showOver(BaseViewController *host, Bar bar, Entry entry = Entry::Slide);
    // Shown over its host and not yet gone again (sliding in or out included).
    bool isUp() const { return m_phase != Phase::Down; }

    // The gesture handlers. `scale` is the pinch's change since the last
    // call, `translation` the pan's movement since the last call.
    void tap();
    void pinchGesture(Qt::GestureState state, qreal scale);
    void panGes(Qt::GestureState state, const QPointF &translation);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    enum class Phase { Down, Entering, Up, Leaving };

    void springBack();
    // Over the host's rect, lowered by that fraction of its height.
    void placeOverHost();
    void slideTo(qreal lowered, std::function<void()> done);
    void entered();
    void left();
    void goingAway();
    void setHostBarHidden(bool hidden);
    // The screen of a navigation stack that the host is or lies in.
    BaseViewController *stackScreen() const;

    ZoomImageView *m_imageV = nullptr;
    WeakDelegate<ScanImageDelegate> m_delegate;
    float m_scale = 1.0f;
    bool m_gestures = false;
    // Mouse tracking: a press that moves becomes a pan, one that does not a tap.
    bool m_pressed = false, m_panning = false;
    QPointF m_pressPos, m_lastPos;
    QPointer<QVariantAnimation> m_spring;
    // Over a host.
    QPointer<QWidget> m_host; // a BaseViewController
    // The screen whose bar this viewer asked to hide. Held as a QObject: the
    // viewer can go with that screen's widgets, once the screen itself has
    // been destroyed down to its QWidget part.
    QPointer<QObject> m_hidBar;
    QPointer<QVariantAnimation> m_slide;
    Phase m_phase = Phase::Down;
    bool m_hideBar = false;
    qreal m_lowered = 1.0; // 0 over the host, 1 just below it
    QSize m_laidFor;       // the viewer's size the picture view was laid out for
};
