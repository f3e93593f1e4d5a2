/*
 * Paints the speech-bubble tail above a comment box: a white background, then an antialiased light
 * grey triangle with its apex at the top centre and its base along the bottom edge.
 */
#include "communication/ui/Canvas.h"

#include <QPainter>

Canvas::Canvas(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setGeometry(frame);
}

void Canvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor grey(238, 238, 238);
    p.setPen(grey);
    p.setBrush(grey);
    const double w = width(), h = height();
    p.drawPolygon(QPolygonF({QPointF(w / 2, 0), QPointF(0, h), QPointF(w, h), QPointF(w / 2, 0)}));
}
