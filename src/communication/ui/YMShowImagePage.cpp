/*
 * Shows one picture of the image viewer, fitted to the page with its proportions kept, under a
 * zoom that works like a scroll view's: a scale from minimumZoomScale to maximumZoomScale and a
 * content offset into the enlarged frame. setZoom, zoomToRect, setZoomScale, zoomBy and pan each
 * pass the offset through clampOffset, so the picture never moves past its edges. The page takes
 * no mouse events itself; its owner drives zoom and pan, and painting draws the picture in
 * pictureFrame.
 */
#include "communication/ui/YMShowImagePage.h"

#include "core/ui/ImageBinding.h"
#include "platform/Dispatch.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>

YMShowImagePage::YMShowImagePage(int index, const QString &url, const QSize &size, QWidget *parent)
    : QWidget(parent), m_tag(100 + index), m_url(url)
{
    setObjectName(QStringLiteral("imagePage"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Safe to mark opaque because paintEvent fills the whole page black first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(size);
    // A picture that does not load leaves the page black.
    ImageBinding::bind(this, url, size, ImageCache::Scale::Fit, [this](const QImage &image) {
        m_image = image;
        update();
    });
}

YMShowImagePage::~YMShowImagePage() = default;

QRectF YMShowImagePage::pictureFrame() const
{
    // At scale 2 on a 320 by 480 page with offset (160, 240), the frame runs from (-160, -240) and
    // is 640 by 960.
    return QRectF(-m_contentOffset, QSizeF(width() * m_zoomScale, height() * m_zoomScale));
}

bool YMShowImagePage::isZooming() const
{
    return m_zoomAnimation && m_zoomAnimation->state() == QAbstractAnimation::Running;
}

QPointF YMShowImagePage::clampOffset(const QPointF &offset, double scale) const
{
    // At scale 2 on a width of 320 the offset may run from 0 to 320; at scale 1 or less it is held
    // at 0.
    const double maxX = std::max(0.0, width() * scale - width());
    const double maxY = std::max(0.0, height() * scale - height());
    return QPointF(std::clamp(offset.x(), 0.0, maxX), std::clamp(offset.y(), 0.0, maxY));
}

void YMShowImagePage::setZoom(double scale, const QPointF &offset)
{
    m_zoomScale = std::clamp(scale, minimumZoomScale, maximumZoomScale);
    // The offset is clamped for the new scale, not the old one.
    m_contentOffset = clampOffset(offset, m_zoomScale);
    update();
}

void YMShowImagePage::zoomToRect(const QRectF &rect, bool animated)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // Fits the rectangle into the page: a 160 by 160 rectangle on 320 by 480 gives min(2, 3) = 2,
    // before clamping.
    const double scale =
        std::clamp(std::min(width() / rect.width(), height() / rect.height()), minimumZoomScale, maximumZoomScale);
    // The rectangle's centre comes to the page's centre, as far as the edges allow.
    const QPointF offset = clampOffset(rect.center() * scale - QPointF(width() / 2.0, height() / 2.0), scale);
    if (m_zoomAnimation)
        m_zoomAnimation->stop();
    if (!animated) {
        setZoom(scale, offset);
        return;
    }
    const double fromScale = m_zoomScale;
    const QPointF fromOffset = m_contentOffset;
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(Dispatch::scaled(zoomAnimationMs));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant &value) {
        const double t = value.toDouble();
        if (t >= 1.0) // exactly the target at the end
            setZoom(scale, offset);
        else
            setZoom(fromScale + (scale - fromScale) * t, fromOffset + (offset - fromOffset) * t);
    });
    m_zoomAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void YMShowImagePage::setZoomScale(double scale, bool animated)
{
    const double s = std::clamp(scale, minimumZoomScale, maximumZoomScale);
    const QSizeF visible(width() / s, height() / s);
    // The centre of the current view in unzoomed points: at scale 1 and offset 0 on 320 by 480 it
    // is (160, 240), and scale 2 then zooms to a 160 by 240 rectangle around it.
    const QPointF centre = (m_contentOffset + QPointF(width() / 2.0, height() / 2.0)) / m_zoomScale;
    zoomToRect(QRectF(centre - QPointF(visible.width() / 2, visible.height() / 2), visible), animated);
}

void YMShowImagePage::zoomBy(double factor, const QPointF &anchor)
{
    // A pinch stops any running zoom animation, so the two never compete.
    if (m_zoomAnimation)
        m_zoomAnimation->stop();
    const double scale = std::clamp(m_zoomScale * factor, minimumZoomScale, maximumZoomScale);
    const QPointF point = (anchor + m_contentOffset) / m_zoomScale; // in the unzoomed picture
    // The picture point under the anchor stays under the anchor at the new scale.
    setZoom(scale, point * scale - anchor);
}

double YMShowImagePage::pan(const QPointF &delta)
{
    // Dragging right shows what lies to the left: the offset shrinks.
    const QPointF wanted = m_contentOffset - delta;
    const QPointF clamped = clampOffset(wanted, m_zoomScale);
    // The part of the horizontal drag the page could not take, with the drag's sign: at offset 0,
    // a drag of 30 to the right leaves 30. Any vertical excess is dropped.
    const double leftover = -(wanted.x() - clamped.x());
    if (clamped != m_contentOffset) {
        m_contentOffset = clamped;
        update();
    }
    return leftover;
}

void YMShowImagePage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (m_image.isNull())
        return;
    // The whole picture, proportions kept, centred in the zoomed frame.
    const QRectF frame = pictureFrame();
    QSizeF size = QSizeF(m_image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
    const QRectF target(frame.center() - QPointF(size.width() / 2, size.height() / 2), size);
    // Smoothing is on only when the scale differs from 1.
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_zoomScale != 1.0);
    p.drawImage(target, m_image);
}
