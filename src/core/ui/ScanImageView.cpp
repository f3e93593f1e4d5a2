#include "core/ui/ScanImageView.h"

#include "core/ui/ZoomImageView.h"
#include "platform/Dispatch.h"

#include <QApplication>
#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QPropertyAnimation>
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

    m_gestures = true;
    grabGesture(Qt::PinchGesture);
    m_scale = 1.0f;
}

ScanImageView::~ScanImageView() = default;

ScanImageDelegate *ScanImageView::delegate() const
{
    return m_delegate.get();
}

void ScanImageView::tap()
{
    if (!m_gestures)
        return;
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
