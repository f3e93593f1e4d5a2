/*
 * Draws the HUD box that ProgressHUD drives through display. display stores the state, runs the 80
 * ms spinner timer only for Status, then sizes and centres the box in its parent with place and
 * raises it above its siblings. paintEvent draws the dark rounded box, the icon for the kind and
 * the wrapped text below it. Each timer tick only advances m_angle by 30 degrees and repaints, so
 * one full turn takes 12 ticks, about 960 ms.
 */
#include "ProgressHUDView.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kIcon = 36;
constexpr int kPad = 16;
} // namespace

ProgressHUDView::ProgressHUDView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("progressHUD"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont f = font();
    f.setPixelSize(15);
    setFont(f);
    m_spin.setInterval(80);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
    // Starts hidden until the first display call with a visible kind.
    hide();
}

void ProgressHUDView::display(ProgressHUD::Kind kind, const QString &text, float progress)
{
    m_kind = kind;
    m_text = text;
    m_progress = progress;
    if (kind == ProgressHUD::Kind::Hidden) {
        m_spin.stop();
        hide();
        return;
    }
    if (kind == ProgressHUD::Kind::Status)
        m_spin.start();
    else
        m_spin.stop();
    // Placed on every display, since new text can change the box size.
    place();
    show();
    raise();
    update();
}

void ProgressHUDView::place()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    // Text wraps at the host width less 80 pixels, but never narrower than 60.
    const int maxText = std::max(60, host->width() - 80);
    const QRect textRect =
        m_text.isEmpty() ? QRect() : fontMetrics().boundingRect(QRect(0, 0, maxText, 1000), Qt::TextWordWrap, m_text);
    const int w = std::max(100, textRect.width() + 2 * kPad);
    const int h = kPad + kIcon + (m_text.isEmpty() ? 0 : 8 + textRect.height()) + kPad;
    setGeometry((host->width() - w) / 2, (host->height() - h) / 2, w, std::max(100, h));
}

void ProgressHUDView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(box, QColor(0, 0, 0, 190));

    // The icon square sits centred inside the top padding, and the text starts 8 pixels below it.
    const QRect icon((width() - kIcon) / 2, kPad, kIcon, kIcon);
    QPen pen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (m_kind) {
    case ProgressHUD::Kind::Status:
        // Qt angles are in sixteenths of a degree; negating the growing m_angle turns the
        // 270-degree arc clockwise.
        p.drawArc(icon.adjusted(3, 3, -3, -3), -m_angle * 16, 270 * 16);
        break;
    case ProgressHUD::Kind::Progress:
        p.setPen(QPen(QColor(255, 255, 255, 70), 3));
        p.drawEllipse(icon.adjusted(3, 3, -3, -3));
        p.setPen(pen);
        // Starts at 12 o'clock and sweeps clockwise (negative span), so 0.25 covers a quarter of
        // the faint full ring.
        p.drawArc(icon.adjusted(3, 3, -3, -3), 90 * 16, -int(360 * 16 * m_progress));
        break;
    case ProgressHUD::Kind::Success: {
        const QPointF a(icon.left() + 6, icon.center().y()), b(icon.center().x() - 3, icon.bottom() - 8),
            c(icon.right() - 5, icon.top() + 8);
        p.drawPolyline(QList<QPointF>{a, b, c});
        break;
    }
    case ProgressHUD::Kind::Error:
        p.drawLine(icon.topLeft() + QPoint(8, 8), icon.bottomRight() - QPoint(8, 8));
        p.drawLine(icon.topRight() + QPoint(-8, 8), icon.bottomLeft() + QPoint(8, -8));
        break;
    // display hides the widget for this kind, so nothing is drawn here.
    case ProgressHUD::Kind::Hidden:
        break;
    }
    if (!m_text.isEmpty()) {
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(kPad, kPad + kIcon + 8, -kPad, -kPad), Qt::AlignHCenter | Qt::TextWordWrap, m_text);
    }
}
