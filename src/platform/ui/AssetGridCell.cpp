/*
 * Paints one photo cell: a grey ground, the thumbnail cropped to fill the cell, a dark wash while
 * pressed, and, when the selection number is positive, a light wash, a blue frame and a numbered
 * badge at the top right. Setters only store state and call update(), so all drawing happens in
 * paintEvent.
 */
#include "platform/ui/AssetGridCell.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

AssetGridCell::AssetGridCell(const Asset &asset, QWidget *parent) : QAbstractButton(parent), m_asset(asset)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(asset.fileName());
}

void AssetGridCell::setThumbnail(const QImage &image)
{
    m_thumbnail = image;
    update();
}

void AssetGridCell::setSelectionNumber(int number)
{
    // Setting the same number again skips the repaint.
    if (m_number == number)
        return;
    m_number = number;
    update();
}

void AssetGridCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = rect();
    p.fillRect(r, QColor(230, 230, 230));
    if (!m_thumbnail.isNull()) {
        // Fill the square, cutting what sticks out, centred.
        const QSizeF img = m_thumbnail.size();
        // side is the width of the crop: the image's full width, or less when the image is wider
        // than the cell's aspect. For an 800x600 image in an 80x80 cell, side = min(800, 600) =
        // 600, so the 600x600 part starts at x 100, y 0.
        const double side = std::min(img.width(), img.height() * r.width() / r.height());
        const QSizeF part(side, side * r.height() / r.width());
        const QRectF source(QPointF((img.width() - part.width()) / 2, (img.height() - part.height()) / 2), part);
        p.drawImage(r, m_thumbnail, source);
    }
    if (isDown())
        p.fillRect(r, QColor(0, 0, 0, 60));
    if (m_number <= 0)
        return;
    p.fillRect(r, QColor(255, 255, 255, 70));
    p.setPen(QPen(QColor(0, 122, 255), 3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(1.5, 1.5, -1.5, -1.5));
    // The badge is a quarter of the cell's width but never under 18 px: an 80 px cell gives 20, a
    // 60 px cell gives 18.
    const double d = std::max(18.0, r.width() / 4);
    const QRectF badge(r.right() - d - 4, r.top() + 4, d, d);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(QColor(0, 122, 255));
    p.drawEllipse(badge);
    QFont f = font();
    f.setPixelSize(int(d * 0.6));
    f.setBold(true);
    p.setFont(f);
    p.drawText(badge, Qt::AlignCenter, QString::number(m_number));
}
