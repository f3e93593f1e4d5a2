// The composers' pictures: the add-picture tile, the selected type button,
// and the notice page's edit and class buttons.
#include "Artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace artwork {

void drawComposerImages(const QString &dir)
{
    // The add-picture tile: a dashed grey square with a plus.
    draw(dir, QStringLiteral("AdPic_But.png"), 120, 120, [](QPainter &p) {
        p.setBrush(QColor(246, 246, 246));
        QPen border(QColor(190, 190, 190), 3, Qt::DashLine);
        p.setPen(border);
        p.drawRoundedRect(QRectF(3, 3, 114, 114), 8, 8);
        p.setPen(pen(QColor(170, 170, 170), 8));
        p.drawLine(QPointF(60, 32), QPointF(60, 88));
        p.drawLine(QPointF(32, 60), QPointF(88, 60));
    });

    // The selected post-type button: a filled coral plate.
    draw(dir, QStringLiteral("Btn_redSelected.png"), 160, 60, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kCoral);
        p.drawRect(QRectF(0, 0, 160, 60));
    });

    // The notice page's add button: a white pencil over a sheet.
    draw(dir, QStringLiteral("But_Edit.png"), 40, 40, [](QPainter &p) {
        p.setPen(pen(Qt::white, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(4, 6, 24, 30), 3, 3);
        QPainterPath pencil;
        pencil.moveTo(34, 4);
        pencil.lineTo(38, 8);
        pencil.lineTo(20, 26);
        pencil.lineTo(14, 28);
        pencil.lineTo(16, 22);
        pencil.closeSubpath();
        p.setBrush(Qt::white);
        p.setPen(pen(Qt::white, 1));
        p.drawPath(pencil);
    });

    // The notice composer's class row: two coral figures.
    draw(dir, QStringLiteral("But_Class.png"), 40, 40, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kCoral);
        p.drawEllipse(QPointF(14, 12), 6, 6);
        p.drawRoundedRect(QRectF(4, 20, 20, 16), 6, 6);
        p.setBrush(kCoral.lighter(120));
        p.drawEllipse(QPointF(28, 14), 5, 5);
        p.drawRoundedRect(QRectF(20, 21, 17, 15), 6, 6);
    });
}

} // namespace artwork
