/*
 * Keeps an image widget's geometry in step with its untransformed bounds, its centre and a
 * transform applied about that centre, and paints the image fitted inside. The setters for centre,
 * transform and frame store their part and then call place, which sets the geometry from frame()
 * and repaints; setImage only repaints.
 */
#include "core/ui/ZoomImageView.h"

#include <QPainter>

ZoomImageView::ZoomImageView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The paint event covers the whole widget in black first, so Qt need not clear it beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ZoomImageView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void ZoomImageView::setCenter(const QPointF &center)
{
    m_center = center;
    place();
}

void ZoomImageView::setTransform(const QTransform &transform)
{
    m_transform = transform;
    place();
}

QRectF ZoomImageView::frame() const
{
    // The bounds are centred on the origin, so the transform scales them about the centre before
    // they are moved there.
    const QRectF local(-m_bounds.width() / 2, -m_bounds.height() / 2, m_bounds.width(), m_bounds.height());
    return m_transform.mapRect(local).translated(m_center);
}

void ZoomImageView::setFrame(const QRectF &frame)
{
    if (m_transform.isIdentity()) {
        m_bounds = frame.size();
        m_center = frame.center();
    } else {
        const QRectF now = this->frame();
        // The bounds change only for a new size. For example, bounds of 100×50 under a scale of 2
        // make a 200×100 frame; asking for 300×100 sets the bounds to 150×50.
        if (now.size() != frame.size() && m_transform.m11() != 0 && m_transform.m22() != 0)
            m_bounds = QSizeF(frame.width() / qAbs(m_transform.m11()), frame.height() / qAbs(m_transform.m22()));
        // This is measured after any change to the bounds, so the centre moves by whatever gap is
        // left between the wanted frame and the current one.
        m_center += frame.center() - this->frame().center();
    }
    place();
}

void ZoomImageView::place()
{
    setGeometry(frame().toRect());
    update();
}

void ZoomImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 400×200 image in a 100×100 widget fits as 100×50 and is drawn 25 down from the top.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.drawImage(target, m_image);
}
