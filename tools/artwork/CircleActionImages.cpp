// The class circle's comment bar: the send button's background.
#include "Artwork.h"

#include <QPainter>

namespace artwork {

void drawCircleActionImages(const QString &dir)
{
    // A green rounded button, stretched sideways between its 3-pixel ends.
    draw(dir, QStringLiteral("button_send_comment.png"), 20, 27, [](QPainter &p) {
        p.setPen(QPen(QColor(46, 139, 87), 1));
        p.setBrush(QColor(60, 179, 113));
        p.drawRoundedRect(QRectF(0.5, 0.5, 19, 26), 3, 3);
    });
}

} // namespace artwork
