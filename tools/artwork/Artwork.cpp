/*
 * Renders each picture into a transparent premultiplied ARGB image with antialiasing and lets the
 * caller paint on it. The result is saved as a PNG under dir; pen gives round-capped strokes.
 */
#include "Artwork.h"

#include <QImage>
#include <QPainter>

namespace artwork {

void draw(const QString &dir, const QString &name, int w, int h, const std::function<void(QPainter &)> &fn)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    fn(p);
    // The painter is ended before saving, so every stroke is in the image when it is written.
    p.end();
    image.save(dir + QLatin1Char('/') + name, "PNG");
}

QPen pen(const QColor &color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace artwork
