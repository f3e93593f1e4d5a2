#pragma once
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class QVariantAnimation;

// One page of the picture browser: the picture, whole and centred on black,
// zoomed between 1 and 4 times and moved within its zoomed size. The page
// takes no input itself; the browser hands it the gestures.
class YMShowImagePage : public QWidget
{
    Q_OBJECT
public:
    static constexpr double minimumZoomScale = 1.0;
    static constexpr double maximumZoomScale = 4.0;
    static constexpr int zoomAnimationMs = 300;

    // The page of picture `index` (tag 100 + index) showing `url` through the
    // picture cache, decoded and scaled to `size` off the main thread.
    YMShowImagePage(int index, const QString &url, const QSize &size, QWidget *parent);
    ~YMShowImagePage() override;

    int tag() const { return m_tag; }
    QString url() const { return m_url; }
    QImage image() const { return m_image; }

    double zoomScale() const { return m_zoomScale; }
    QPointF contentOffset() const { return m_contentOffset; }
    // Where the picture view lies in the page: the page's bounds zoomed and
    // moved by the offset (tag 1000 + index).
    QRectF pictureFrame() const;
    bool isZooming() const;

    // Zooms so that `rect` (in the unzoomed picture view's coordinates)
    // fills the page as far as the zoom limits allow.
    void zoomToRect(const QRectF &rect, bool animated);
    void setZoomScale(double scale, bool animated = false);
    // Multiplies the zoom, keeping the picture point under `anchor` (page
    // coordinates) where it is.
    void zoomBy(double factor, const QPointF &anchor);
    // Moves the zoomed picture by `delta`; gives back the horizontal part
    // it could not take (the picture's edge was reached).
    double pan(const QPointF &delta);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setZoom(double scale, const QPointF &offset);
    QPointF clampOffset(const QPointF &offset, double scale) const;

    int m_tag;
    QString m_url;
    QImage m_image;
    double m_zoomScale = 1.0;
    QPointF m_contentOffset;
    QPointer<QVariantAnimation> m_zoomAnimation;
};
