#pragma once
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where a picture lies under a crop frame, and the crop itself.
//
// At zoom 1 the picture just covers the frame (scaled so that its shorter
// side, relative to the frame, fills it) and is centred; the zoom multiplies
// that size, and the offset moves the picture's centre away from the frame's
// centre. The picture is kept in touch with the frame: while it is larger
// than the frame along an axis it keeps covering the frame along that axis,
// and while it is smaller it stays inside the frame.
class CropGeometry
{
public:
    void setImageSize(const QSizeF &size); // keeps zoom, re-fits the offset
    QSizeF imageSize() const { return m_imageSize; }
    void setCropSize(const QSizeF &size); // keeps zoom, re-fits the offset
    QSizeF cropSize() const { return m_cropSize; }

    // Zoom limits; the zoom is brought inside them at once.
    void setScaleLimits(double minimum, double maximum);
    double minimumScale() const { return m_min; }
    double maximumScale() const { return m_max; }

    double zoom() const { return m_zoom; }
    // Sets the zoom (clamped to the limits) about the frame's centre: the
    // point of the picture under the centre stays there.
    void setZoom(double zoom);
    QPointF offset() const { return m_offset; }
    void panBy(const QPointF &delta);
    // Zoom 1 (or the nearest limit) and the picture centred.
    void reset();

    // Frame points per picture pixel at zoom 1.
    double fitFactor() const;
    // The picture's rectangle in frame coordinates (the frame's top left is 0, 0).
    QRectF imageRectInFrame() const;

    // The frame's content: an image of the frame's size (rounded) with
    // `image` drawn where the picture lies; what the picture does not cover
    // is black. `image` may be a larger or smaller copy of the picture.
    QImage render(const QImage &image) const;

private:
    void fitOffset();
    QSizeF m_imageSize;
    QSizeF m_cropSize{320, 320};
    double m_min = 1.0, m_max = 1.0;
    double m_zoom = 1.0;
    QPointF m_offset;
};
