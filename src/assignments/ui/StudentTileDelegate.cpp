/*
 * Paints each child's tile of the hub's grid from the StudentTileModel behind the index. paint
 * asks the model for the child and its TileLook by row, places the tile 5 pixels inside the cell,
 * and draws the icon, the elided name and either a status text or a row of flowers. Pictures come
 * through a function-local cache keyed by name and requested size, so tiles with the same look
 * reuse one scaled image. sizeHint and tileRect both use the tile size kept in the delegate.
 */
#include "assignments/ui/StudentTileDelegate.h"

#include "assignments/ui/StudentTileModel.h"
#include "core/ui/Common.h"

#include <QHash>
#include <QPainter>

namespace {

// Scaled pictures, by name and size: every tile of a kind shares one.
QImage scaledPicture(const QString &name, float width, float height)
{
    // Lives for the whole program and is never cleared, so each distinct name and size adds one
    // entry for good.
    static QHash<QString, QImage> cache;
    // For example, "a.png" at width 36 and height 0 gives the key "a.png@36x0", which is a
    // separate entry from the same picture at any other height.
    const QString key = QStringLiteral("%1@%2x%3").arg(name).arg(width).arg(height);
    auto it = cache.constFind(key);
    if (it == cache.constEnd())
        it = cache.insert(key, Common::GetPicWithName(name, width, height));
    return *it;
}

} // namespace

QRect StudentTileDelegate::tileRect(const QRect &cell) const
{
    // Keeps the tile's fixed size. With the default 105×36 tile and a cell at (0,0), the tile
    // covers (5,5) to (109,40).
    return QRect(cell.topLeft() + QPoint(5, 5), m_tile);
}

QSize StudentTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Every index gets the same size, whatever the option or data.
    return m_tile;
}

void StudentTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Only a StudentTileModel is painted. Any other model leaves the cell blank, and so does a
    // null child at that row.
    const auto *model = qobject_cast<const StudentTileModel *>(index.model());
    if (!model)
        return;
    const QSharedPointer<StuAsmMode> child = model->childAt(index.row());
    if (!child)
        return;
    const HandInList::TileLook look = model->lookAt(index.row());

    const QRect tile = tileRect(option.rect);
    const qreal W = tile.width();
    const qreal T = tile.height();
    // save and restore bracket the translation and the clip, so later items paint in the view's
    // own coordinates. After translate, (0,0) is the tile's top-left corner.
    painter->save();
    painter->translate(tile.topLeft());
    painter->setClipRect(QRectF(0, 0, W, T));
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    // The icon: width T, the height following the picture.
    QSizeF icon(0, 0);
    if (!look.icon.isEmpty()) {
        // If the picture is missing or null, icon stays 0 by 0.
        const QImage picture = scaledPicture(look.icon, float(T), 0);
        if (!picture.isNull()) {
            icon = picture.size();
            painter->drawImage(QRectF(QPointF(0, 0), icon), picture);
        }
    }

    QFont font = option.font;
    font.setPixelSize(14);
    painter->setFont(font);
    painter->setPen(Qt::black);
    // The upper half of the tile, starting at x = T. For a 105×36 tile the name line starts at x
    // 36 and is 18 high.
    const QRectF nameLine(T, 0, W - icon.width(), T / 2);
    painter->drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(child->stuName, Qt::ElideRight, int(nameLine.width())));

    const QRectF second(T, T / 2, W - icon.width(), T / 2);
    if (look.line == HandInList::TileLook::Line::Text) {
        painter->setPen(look.textColor);
        painter->drawText(second, Qt::AlignLeft | Qt::AlignVCenter, look.text);
    } else if (look.line == HandInList::TileLook::Line::Flowers && look.flowers > 0) {
        // Each flower is a square one fifth of the width left beside the icon, so five fit across.
        // With W 105 and a 36-wide icon, side is 13.8.
        const qreal side = (W - icon.width()) / 5;
        const QImage flower = scaledPicture(QStringLiteral("flower-on.png"), float(side), float(side));
        // Draws look.flowers squares side by side from the second line's left edge. Any that reach
        // past the tile are cut off by the clip.
        for (int i = 0; i < look.flowers; ++i)
            painter->drawImage(QRectF(second.x() + i * side, second.y(), side, side), flower);
    }
    painter->restore();
}
