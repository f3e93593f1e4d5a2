/*
 * Places a picture under a crop frame. Every setter stores its value and then calls fitOffset, so
 * the picture stays in touch with the frame. imageRectInFrame turns the fit factor, zoom and
 * offset into a rectangle in frame coordinates, and render draws the image there on a black canvas
 * the size of the frame.
 */
#include "platform/CropGeometry.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

void CropGeometry::setImageSize(const QSizeF &size)
{
    m_imageSize = size;
    fitOffset();
}

void CropGeometry::setCropSize(const QSizeF &size)
{
    m_cropSize = size;
    fitOffset();
}

void CropGeometry::setScaleLimits(double minimum, double maximum)
{
    m_min = std::min(minimum, maximum);
    m_max = std::max(minimum, maximum);
    setZoom(m_zoom);
}

void CropGeometry::setZoom(double zoom)
{
    if (!std::isfinite(zoom))
        return;
    const double clamped = std::clamp(zoom, m_min, m_max);
    // Scaling the offset by the zoom ratio keeps the picture point under the frame's centre in
    // place: an offset of 10 at zoom 1 becomes 20 at zoom 2. The scaling is skipped while the old
    // zoom is not positive.
    if (m_zoom > 0)
        m_offset *= clamped / m_zoom;
    m_zoom = clamped;
    fitOffset();
}

void CropGeometry::panBy(const QPointF &delta)
{
    if (!std::isfinite(delta.x()) || !std::isfinite(delta.y()))
        return;
    m_offset += delta;
    fitOffset();
}

void CropGeometry::reset()
{
    m_zoom = std::clamp(1.0, m_min, m_max);
    // fitOffset is not needed here, since a zero offset lies inside every allowed range.
    m_offset = {};
}

double CropGeometry::fitFactor() const
{
    if (m_imageSize.isEmpty() || m_cropSize.isEmpty())
        return 1.0;
    // The larger ratio makes the picture cover the frame: a 640×320 picture in a 320×320 frame
    // gives max(0.5, 1) = 1.
    return std::max(m_cropSize.width() / m_imageSize.width(), m_cropSize.height() / m_imageSize.height());
}

QRectF CropGeometry::imageRectInFrame() const
{
    const double f = fitFactor() * m_zoom;
    const QSizeF shown = m_imageSize * f;
    const QPointF centre = QPointF(m_cropSize.width() / 2, m_cropSize.height() / 2) + m_offset;
    return {centre - QPointF(shown.width() / 2, shown.height() / 2), shown};
}

void CropGeometry::fitOffset()
{
    const QSizeF shown = m_imageSize * (fitFactor() * m_zoom);
    // The offset may move by half the size difference along each axis, whichever side is larger. A
    // picture shown 640 wide in a 320 frame allows ±160.
    const double rx = std::abs(shown.width() - m_cropSize.width()) / 2;
    const double ry = std::abs(shown.height() - m_cropSize.height()) / 2;
    m_offset.setX(std::clamp(m_offset.x(), -rx, rx));
    m_offset.setY(std::clamp(m_offset.y(), -ry, ry));
}

QImage CropGeometry::render(const QImage &image) const
{
    const QSize size(std::max(1, int(std::lround(m_cropSize.width()))),
                     std::max(1, int(std::lround(m_cropSize.height()))));
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    if (image.isNull() || m_imageSize.isEmpty())
        return out;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageRectInFrame(), image, QRectF(image.rect()));
    return out;
}
