/*
 * Builds one camera tile: three plain-text labels stacked along the bottom of a fixed-size card,
 * with the card and a play mark painted beneath them. The constructor sizes the widget and places
 * the labels once from that size. setCamera only changes the text. paintEvent redraws the card and
 * the mark on every paint.
 */
#include "administration/ui/CameraManageCollectionViewCell.h"

#include "administration/CameraStream.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

// Makes a transparent, left-aligned, vertically centred label in the given pixel size, weight and
// colour. The object name lets the label be found by name later.
QLabel *makeLabel(QWidget *parent, const char *name, int px, bool bold, const QColor &color)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText); // names and places from the server are text
    QFont font;
    font.setPixelSize(px);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(color.name()));
    return label;
}

} // namespace

CameraManageCollectionViewCell::CameraManageCollectionViewCell(const QSizeF &size, QWidget *parent)
    : QWidget(parent), m_name(makeLabel(this, "name", 16, true, Qt::white)),
      m_num(makeLabel(this, "num", 13, false, QColor(220, 220, 220))),
      m_location(makeLabel(this, "location", 13, false, QColor(255, 214, 120)))
{
    // The labels are placed up from the bottom edge, each inset 10 on both sides. For a height of
    // 160, the name sits at y 94, the number at 116 and the place at 134. This is the only place
    // the geometry is set, so a later resize leaves the labels where they are.
    resize(size.toSize());
    const int w = width(), h = height();
    m_name->setGeometry(10, h - 66, w - 20, 22);
    m_num->setGeometry(10, h - 44, w - 20, 18);
    m_location->setGeometry(10, h - 26, w - 20, 18);
}

void CameraManageCollectionViewCell::setCamera(const CamMode &camera)
{
    m_name->setText(camera.cameraName);
    m_num->setText(QStringLiteral("摄像机号:%1").arg(camera.cameraId.text()));
    m_location->setText(CameraStream::locationText(camera));
}

void CameraManageCollectionViewCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset keeps the antialiased edge of the rounded card inside the widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(card, QColor(52, 58, 72));
    // The play mark in the upper part of the card.
    const QPointF centre(width() / 2.0, (height() - 66) / 2.0 + 4);
    // r is a seventh of the shorter side. For a 160 by 160 card, r ≈ 22.9, the halo radius is 1.5
    // r ≈ 34.3, and the centre is (80, 51): the middle of the area above the name label, moved
    // down 4.
    const double r = qMin(width(), height()) / 7.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(centre, r * 1.5, r * 1.5);
    p.setBrush(Qt::white);
    // The triangle points right, with its flat edge at −0.5 r and its tip at 0.8 r from the
    // centre.
    p.drawPolygon(QPolygonF(
        {centre + QPointF(-r * 0.5, -r * 0.7), centre + QPointF(-r * 0.5, r * 0.7), centre + QPointF(r * 0.8, 0)}));
}
