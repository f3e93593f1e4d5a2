/*
 * Animates a busy spinner: a timer advances a step every 80 ms and repaints, and each paint draws
 * twelve spokes whose opacity depends on how far each trails the current step, so the brightest
 * spoke appears to turn.
 */
#include "marking/ui/ActivityIndicatorView.h"

#include <QPainter>

ActivityIndicatorView::ActivityIndicatorView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
    hide();
}

void ActivityIndicatorView::startAnimating()
{
    m_timer.start();
    show();
    raise();
}

void ActivityIndicatorView::stopAnimating()
{
    m_timer.stop();
    hide();
}

void ActivityIndicatorView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < 12; ++i) {
        QColor c(Qt::white);
        // Spoke i == m_step gets 0.25; the spoke just before it, where (i + 12 - m_step) % 12 is
        // 11, gets the full 1.0.
        c.setAlphaF(0.25 + 0.75 * ((i + 12 - m_step) % 12) / 11.0);
        p.setPen(QPen(c, qMax<qreal>(1.5, side / 10), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, side * 0.2), QPointF(0, side * 0.45));
        p.rotate(30);
    }
}
