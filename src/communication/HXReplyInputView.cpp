#include "communication/HXReplyInputView.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <cmath>

namespace {

// Lays the text out in lines of at most `width` (unbounded when negative)
// and gives the size the lines take, each line a whole number of points
// high, so that one line measures the same bounded or not. An empty text
// takes one line.
QSizeF layoutSize(const QString &text, const QFont &font, qreal width)
{
    const QFontMetricsF metrics(font);
    QSizeF size(0, 0);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(width < 0 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            if (width >= 0)
                line.setLineWidth(width);
            size.setWidth(std::max(size.width(), line.naturalTextWidth()));
            ++lines;
        }
        layout.endLayout();
        size.rheight() += std::max(1, lines) * std::ceil(metrics.lineSpacing());
    }
    return size;
}

} // namespace

QSizeF HXReplyInputView::sizeForFont(const QString &text, const QFont &font)
{
    return layoutSize(text, font, -1);
}

QSizeF HXReplyInputView::sizeForFont(const QString &text, const QFont &font, const QSizeF &bound)
{
    const QSizeF size = layoutSize(text, font, std::max<qreal>(0, bound.width()));
    return QSizeF(std::ceil(size.width()), std::ceil(size.height()));
}
