#pragma once
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <QWidget>

// An image view that shows its picture scaled to fit inside, aspect ratio
// kept and centred, on black, and that can be zoomed and moved by a
// transform (scale and translation) about its centre. Its geometry is its
// frame: the transformed bounds placed at its centre.
class ZoomImageView : public QWidget
{
    Q_OBJECT
public:
    explicit ZoomImageView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    QImage image() const { return m_image; }

    // The untransformed size and the centre (in the parent's coordinates).
    QSizeF boundsSize() const { return m_bounds; }
    QPointF center() const { return m_center; }
    void setCenter(const QPointF &center);
    QTransform transform() const { return m_transform; }
    void setTransform(const QTransform &transform);
    // The frame: without a transform this sets the bounds and the centre;
    // with one, the centre (and for a new size the bounds) so that the
    // frame becomes `frame`.
    QRectF frame() const;
    void setFrame(const QRectF &frame);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
    QImage m_image;
    QSizeF m_bounds;
    QPointF m_center;
    QTransform m_transform;
};
