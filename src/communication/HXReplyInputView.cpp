#include "communication/HXReplyInputView.h"

#include <QTextLayout>
#include <cmath>

namespace {

// Lays the text out in lines of at most `width` (unbounded when negative)
// and gives the size the lines take. Each line counts its own height (a line
// of Chinese, drawn in a fallback font, is taller), rounded up to a whole
// point, so that one line measures the same bounded or not. An empty text
// takes one line.
QSizeF layoutSize(const QString &text, const QFont &font, qreal width)
{
    QSizeF size(0, 0);
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        // A blank stands in for an empty paragraph, so that it has a height.
        QTextLayout layout(paragraph.isEmpty() ? QStringLiteral(" ") : paragraph, font);
        QTextOption option;
        option.setWrapMode(width < 0 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width < 0 ? 1e7 : width);
            if (!paragraph.isEmpty())
                size.setWidth(std::max(size.width(), line.naturalTextWidth()));
            size.rheight() += std::ceil(line.height());
        }
        layout.endLayout();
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
