/*
 * Keeps the latest frame and paints it scaled up to cover the whole view, cropping the overflowing
 * axis equally on both sides; until a frame arrives the view is painted black.
 */
#include "marking/ui/VideoPreviewView.h"

#include <QPainter>

VideoPreviewView::VideoPreviewView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoPreviewView::setFrame(const QImage &frame)
{
    m_frame = frame;
    if (isVisible())
        update();
}

QRectF VideoPreviewView::sourceRect(QSize picture, QSize view)
{
    if (picture.isEmpty() || view.isEmpty())
        return QRectF(QPointF(0, 0), QSizeF(picture));
    // Cover scale: a 640x480 picture in a 200x200 view takes max(0.3125, 0.4167), so a 480x480
    // part of the picture is shown, starting at x 80.
    const double scale = std::max(double(view.width()) / picture.width(), double(view.height()) / picture.height());
    const QSizeF shown(view.width() / scale, view.height() / scale);
    return QRectF(QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2), shown);
}

void VideoPreviewView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_frame.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect()), m_frame, sourceRect(m_frame.size(), size()));
}
