#pragma once
#include "platform/WeakDelegate.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class RefreshControl;

// The owner's side of a pull-to-refresh control; both calls are optional.
class RefreshControlDelegate
{
public:
    virtual ~RefreshControlDelegate() = default;
    // The teacher pulled: load now, then call endRefreshing().
    virtual void refreshViewBeginRefreshing(RefreshControl *control) {}
    // endRefreshing() was called.
    virtual void refreshViewEndRefreshing(RefreshControl *control) {}
};

// Pull-to-refresh for a list: a header at the top of a scroll area (an item
// view, a table, a scroll area of widgets) or a footer at its end.
//
// Dragging the list (mouse or finger) `threshold` points past its top (the
// header) or its end (the footer) and letting go starts the control; so
// does turning the wheel toward that edge while the list already stands
// there (a notch, or 60 points of a touchpad's swipe). A list shorter than
// its view stands at both edges. While pulled the control shows how far
// ("下拉可以刷新" / "松开立即刷新", "上拉可以加载更多" / "松开立即加载更多");
// when it starts it shows "正在刷新..." or "正在加载...", emits
// refreshStarted() and tells its delegate, and ignores every further pull
// until its owner calls endRefreshing().
//
// The control lays itself over the view's top or bottom edge while it is
// pulled or refreshing and is hidden otherwise. It is a child of the scroll
// area; deleting it (or the view) releases it from the view.
class RefreshControl : public QWidget
{
    Q_OBJECT
public:
    enum class Edge { Top, Bottom }; // header, footer
    enum class State { Idle, Pulling, Armed, Refreshing };

    static constexpr int threshold = 60;

    explicit RefreshControl(QAbstractScrollArea *view, Edge edge = Edge::Top);
    ~RefreshControl() override;

    Edge edge() const { return m_edge; }
    QAbstractScrollArea *scrollView() const { return m_view; }
    void setDelegate(RefreshControlDelegate *delegate) { m_delegate.set(delegate); }

    State state() const { return m_state; }
    bool isRefreshing() const { return m_state == State::Refreshing; }
    QString text() const;

    // Shows the refreshing state without telling anyone (the owner loads
    // already). Nothing happens while refreshing.
    void beginRefreshing();
    // Back to rest; tells refreshEnded() and the delegate. Nothing happens
    // when the control is not refreshing.
    void endRefreshing();

Q_SIGNALS:
    void refreshStarted(); // the teacher pulled (the control's value changed)
    void refreshEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool concerns(QObject *watched) const;
    bool atEdge() const;
    void handlePress(const QPointF &global);
    void handleMove(const QPointF &global);
    void handleRelease();
    void handleWheel(const QPoint &pixelDelta, const QPoint &angleDelta);
    void setPull(qreal distance);
    void start();
    void place();

    QPointer<QAbstractScrollArea> m_view;
    Edge m_edge;
    State m_state = State::Idle;
    WeakDelegate<RefreshControlDelegate> m_delegate;

    // A drag in progress.
    bool m_pressed = false;
    bool m_pressAtEdge = false;
    QPointF m_pressAt;
    qreal m_pull = 0;

    // Wheel turns toward the edge while standing there.
    qreal m_wheelPull = 0;
    QElapsedTimer m_lastWheel;

    int m_spinAngle = 0;
    QTimer m_spin;
};
