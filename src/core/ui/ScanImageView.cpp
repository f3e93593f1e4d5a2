#include "core/ui/ScanImageView.h"

#include "core/ui/ZoomImageView.h"
#include "platform/Dispatch.h"
#include "platform/ui/BaseViewController.h"
#include "platform/ui/InputFocus.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

#include <QApplication>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

ScanImageView::ScanImageView(QWidget *parent) : QWidget(parent)
{}

ScanImageView::ScanImageView(const QRect &frame, ScanImageDelegate *delegate, QWidget *parent) : QWidget(parent)
{
    m_delegate.set(delegate);
    setGeometry(frame);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    m_imageV = new ZoomImageView(this);
    m_imageV->setFrame(QRectF(rect()));
    m_laidFor = size();

    m_gestures = true;
    grabGesture(Qt::PinchGesture);
    m_scale = 1.0f;
}

ScanImageView::~ScanImageView()
{
    // Gone while up, the viewer's wish for the bar goes too, unless it goes
    // with the screen that holds the wish.
    for (const QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (w == m_hidBar.data())
            return;
    setHostBarHidden(false);
}

ScanImageDelegate *ScanImageView::delegate() const
{
    return m_delegate.get();
}

void ScanImageView::showOver(BaseViewController *host, Bar bar, Entry entry)
{
    if (!host)
        return;
    if (m_host != host) {
        setHostBarHidden(false); // a wish made for another screen ends
        if (m_host)
            m_host->removeEventFilter(this);
        m_host = host;
        host->installEventFilter(this); // its resizes
    }
    m_hideBar = bar == Bar::Hidden;
    QWidget *before = host->window()->focusWidget();
    if (parentWidget() != host)
        setParent(host);
    const bool wasUp = isUp();
    if (!wasUp)
        m_lowered = entry == Entry::Slide ? 1.0 : 0.0;
    m_phase = Phase::Entering;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    placeOverHost();
    show();
    raise();
    // Keys reach the viewer alone (that is, nothing), and the keyboard goes
    // down; the input that was typing types again once the viewer has gone.
    if (!wasUp)
        InputFocus::cover(this, before);
    // From the first frame until it stands still, taps go nowhere: neither
    // to the viewer nor to the host or bar it has not covered yet.
    if (m_lowered <= 0.0) {
        entered();
        InputGate::cameIn(this);
    } else {
        slideTo(0.0, [this] { entered(); });
        InputGate::comesIn(this, m_slide);
    }
}

void ScanImageView::entered()
{
    m_phase = Phase::Up;
    if (m_hideBar)
        setHostBarHidden(true); // the host grows; the viewer grows with it
    placeOverHost();
}

void ScanImageView::left()
{
    m_phase = Phase::Down;
    QPointer<ScanImageView> self(this);
    // The bar first: the host takes its size again before an input of it
    // types again (a screen that rides on the keyboard rises from there).
    setHostBarHidden(false);
    if (!self)
        return;
    InputFocus::uncover(this);
    hide();
    if (ScanImageDelegate *d = delegate())
        d->RemoveView();
}

// The bar is hidden as the host's screen wishes, and only while that screen
// is on top of its stack: a screen pushed over it has its bar, and so has
// the screen the stack returns to once the host has left it.
void ScanImageView::setHostBarHidden(bool hidden)
{
    if (!hidden) {
        if (auto *screen = qobject_cast<BaseViewController *>(m_hidBar.data()))
            screen->setPrefersNavigationBarHidden(false);
        m_hidBar = nullptr;
        return;
    }
    BaseViewController *screen = stackScreen();
    if (!screen || screen->prefersNavigationBarHidden())
        return; // out of any stack, or the screen hides its bar itself
    m_hidBar = screen;
    screen->setPrefersNavigationBarHidden(true);
}

BaseViewController *ScanImageView::stackScreen() const
{
    BaseViewController *screen = BaseViewController::stackScreenOf(m_host);
    return screen && !screen->hasLeftStack() ? screen : nullptr;
}

void ScanImageView::placeOverHost()
{
    if (!m_host)
        return;
    const QRect bounds = m_host->rect();
    setGeometry(bounds.translated(0, qRound(bounds.height() * m_lowered)));
}

void ScanImageView::slideTo(qreal lowered, std::function<void()> done)
{
    if (m_slide)
        m_slide->stop(); // the new slide goes on from where this one got to
    auto *slide = new QVariantAnimation(this);
    slide->setDuration(Dispatch::scaled(300));
    slide->setStartValue(m_lowered);
    slide->setEndValue(lowered);
    connect(slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_lowered = value.toReal();
        placeOverHost();
    });
    connect(slide, &QVariantAnimation::finished, this, std::move(done));
    m_slide = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ScanImageView::tap()
{
    if (!m_gestures)
        return;
    if (m_host) {
        if (m_phase == Phase::Entering || m_phase == Phase::Up) {
            m_phase = Phase::Leaving;
            goingAway();
            slideTo(1.0, [this] { left(); });
        }
        return;
    }
    goingAway();
    auto *slide = new QPropertyAnimation(this, "geometry", this);
    slide->setDuration(Dispatch::scaled(300));
    slide->setStartValue(geometry());
    slide->setEndValue(QRect(x(), height(), width(), height()));
    connect(slide, &QPropertyAnimation::finished, this, [this] {
        if (ScanImageDelegate *d = delegate())
            d->RemoveView();
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// Sliding away, it takes no more taps: they reach what it uncovers, once
// the rest of the tap that closed it has gone by.
void ScanImageView::goingAway()
{
    m_pressed = m_panning = false;
    InputGate::goesAway(this);
}

void ScanImageView::pinchGesture(Qt::GestureState state, qreal scale)
{
    if (!m_imageV || state != Qt::GestureUpdated)
        return;
    const qreal s = scale;
    if (s * m_scale < 2.0) {
        m_scale = float(s * m_scale);
        QTransform t = m_imageV->transform();
        t.scale(s, s);
        m_imageV->setTransform(t);
    }
}

void ScanImageView::panGes(Qt::GestureState state, const QPointF &translation)
{
    if (!m_imageV)
        return;
    if (m_scale <= 1.0f) {
        springBack();
        return;
    }
    if (state != Qt::GestureStarted && state != Qt::GestureUpdated)
        return;
    if (m_spring)
        m_spring->stop();
    QTransform t = m_imageV->transform();
    t.translate(translation.x(), translation.y());
    m_imageV->setTransform(t);

    const QRectF f = m_imageV->frame();
    const qreal vw = width(), vh = height();
    qreal x = f.x(), y = f.y();
    if (translation.x() > 0 && f.x() > 0)
        x = 0;
    else if (translation.x() < 0 && f.x() + f.width() < vw)
        x = vw - f.width();
    if (translation.y() > 0 && f.y() > 0)
        y = 0;
    else if (f.y() + f.height() < vh)
        y = vh - f.height();
    m_imageV->setFrame(QRectF(x, y, f.width(), f.height()));
}

void ScanImageView::springBack()
{
    if (m_spring)
        return; // already on its way back
    const QTransform from = m_imageV->transform();
    const QPointF fromCenter = m_imageV->center();
    const QPointF toCenter = QRectF(rect()).center();
    auto *anim = new QVariantAnimation(this);
    anim->setDuration(Dispatch::scaled(100));
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    connect(anim, &QVariantAnimation::valueChanged, this, [this, from, fromCenter, toCenter](const QVariant &v) {
        const qreal k = v.toReal();
        const QTransform t(from.m11() + (1 - from.m11()) * k, 0, 0, from.m22() + (1 - from.m22()) * k,
                           from.dx() * (1 - k), from.dy() * (1 - k));
        m_imageV->setTransform(t);
        m_imageV->setCenter(fromCenter + (toCenter - fromCenter) * k);
    });
    connect(anim, &QVariantAnimation::finished, this, [this, toCenter] {
        m_imageV->setTransform(QTransform());
        m_imageV->setCenter(toCenter);
    });
    m_spring = anim;
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

bool ScanImageView::event(QEvent *event)
{
    if (m_gestures && event->type() == QEvent::Gesture) {
        auto *ge = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(ge->gesture(Qt::PinchGesture))) {
            pinchGesture(pinch->state(), pinch->scaleFactor());
            ge->accept(pinch);
            return true;
        }
    }
    if (m_gestures && event->type() == QEvent::NativeGesture) {
        auto *ne = static_cast<QNativeGestureEvent *>(event);
        if (ne->gestureType() == Qt::ZoomNativeGesture) {
            pinchGesture(Qt::GestureUpdated, 1.0 + ne->value());
            return true;
        }
    }
    return QWidget::event(event);
}

bool ScanImageView::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: the host sends other events while it is being destroyed.
    if (event->type() == QEvent::Resize && watched == m_host && isUp())
        placeOverHost();
    return QWidget::eventFilter(watched, event);
}

bool ScanImageView::focusNextPrevChild(bool)
{
    return true; // Tab stays on the viewer, never reaching an input under it
}

void ScanImageView::keyPressEvent(QKeyEvent *event)
{
    event->accept(); // the keys end here, not in the host under the viewer
}

void ScanImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_imageV || size() == m_laidFor)
        return;
    // The picture view keeps covering the viewer, with its zoom and offset
    // about the viewer's centre.
    const QSizeF grown(width() - m_laidFor.width(), height() - m_laidFor.height());
    m_laidFor = size();
    const QTransform zoom = m_imageV->transform();
    const QSizeF bounds = m_imageV->boundsSize() + grown;
    const QPointF centre = m_imageV->center() + QPointF(grown.width(), grown.height()) / 2;
    m_imageV->setTransform(QTransform());
    m_imageV->setFrame(QRectF(centre - QPointF(bounds.width(), bounds.height()) / 2, bounds));
    m_imageV->setTransform(zoom);
}

void ScanImageView::mousePressEvent(QMouseEvent *event)
{
    if (!m_gestures || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_panning = false;
    m_pressPos = m_lastPos = event->position();
}

void ScanImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return QWidget::mouseMoveEvent(event);
    const QPointF pos = event->position();
    if (!m_panning) {
        if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        m_panning = true;
        panGes(Qt::GestureStarted, pos - m_lastPos);
    } else {
        panGes(Qt::GestureUpdated, pos - m_lastPos);
    }
    m_lastPos = pos;
}

void ScanImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    if (m_panning) {
        m_panning = false;
        panGes(Qt::GestureFinished, QPointF());
    } else {
        tap();
    }
}

void ScanImageView::wheelEvent(QWheelEvent *event)
{
    if (!m_gestures)
        return QWidget::wheelEvent(event);
    const int steps = event->angleDelta().y();
    if (steps != 0)
        pinchGesture(Qt::GestureUpdated, std::pow(1.2, steps / 120.0));
    event->accept();
}
