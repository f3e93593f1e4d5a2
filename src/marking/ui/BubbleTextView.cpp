#include "marking/ui/BubbleTextView.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kSmallestTextPixels = 6;

int pixelSizeOf(const QFont &font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

} // namespace

BubbleTextView::BubbleTextView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BubbleTextView::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // A hard line break of the text starts a new line of the layout.
    QString laid = text;
    laid.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    laid.replace(QLatin1Char('\r'), QChar::LineSeparator);
    m_layout.setText(laid);
    invalidate();
}

void BubbleTextView::invalidate()
{
    m_laidOut = false;
    update();
}

// Lays the text out in `font` with `mode` at the view's width; true when
// every line lies inside the view.
bool BubbleTextView::layOut(const QFont &font, QTextOption::WrapMode mode) const
{
    m_layout.setFont(font);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(mode);
    m_layout.setTextOption(option);
    const qreal width = this->width();
    qreal y = 0, widest = 0;
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        // QTextLine::height() rounds each line up to a whole pixel; over
        // many lines that would outgrow a bubble measured in font heights.
        y += line.ascent() + line.descent();
        widest = std::max(widest, line.naturalTextWidth());
    }
    m_layout.endLayout();
    m_block = QSizeF(widest, y);
    return widest <= width && y <= height();
}

void BubbleTextView::ensureLayout() const
{
    if (m_laidOut)
        return;
    m_laidOut = true;
    QFont font = this->font();
    if (m_text.isEmpty()) {
        m_layout.setFont(font);
        m_layout.clearLayout();
        m_block = QSizeF();
        return;
    }
    if (layOut(font, QTextOption::WrapAtWordBoundaryOrAnywhere) || layOut(font, QTextOption::WrapAnywhere))
        return;
    for (int px = pixelSizeOf(font) - 1; px >= kSmallestTextPixels; --px) {
        font.setPixelSize(px);
        if (layOut(font, QTextOption::WrapAnywhere))
            return;
    }
}

void BubbleTextView::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    ensureLayout();
    QPainter painter(this);
    painter.setPen(Qt::black);
    // The room the text leaves, shared equally on both sides.
    m_layout.draw(&painter, QPointF(std::max(0.0, (width() - m_block.width()) / 2),
                                    std::max(0.0, (height() - m_block.height()) / 2)));
}

void BubbleTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    invalidate();
}

void BubbleTextView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        invalidate();
}
