/*
 * Draws the label's text itself at the largest pixel size, counting down from the font's own size
 * by one pixel at a time to a floor of 6, at which the single line fits the width.
 */
#include "marking/ui/FitWidthLabel.h"

#include <QPainter>

FitWidthLabel::FitWidthLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText); // children's names, never markup
}

int FitWidthLabel::fittedPixelSize() const
{
    QFont f = font();
    // A font set in points reports a pixel size of -1, so the real size is taken from QFontInfo
    // instead.
    int px = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    f.setPixelSize(px);
    // At 6 pixels the loop stops even if the text is still too wide.
    while (px > 6 && QFontMetrics(f).horizontalAdvance(text()) > width())
        f.setPixelSize(--px);
    return px;
}

void FitWidthLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (autoFillBackground())
        p.fillRect(rect(), palette().color(backgroundRole()));
    QFont f = font();
    f.setPixelSize(fittedPixelSize());
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), int(alignment()), text());
}
