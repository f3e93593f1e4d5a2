/*
 * Lays out one conversation row. setChartMessage measures the time, the name and a text's content
 * with fonts, centres the time at the top and puts the picture and name on the sender's side.
 * placeBubble then sets the bubble and the media inside it beside the picture and works out the
 * row height. changeRectwith reruns only placeBubble, so it reuses the iconRect and nameRect of
 * the last setChartMessage.
 */
#include "marking/ChartCellFrame.h"

#include "core/CommonTools.h"
#include "platform/AppSettings.h"

#include <QFont>
#include <QFontMetricsF>

namespace {

// Wraps the text at the box's width over an unbounded height and caps the width at the box's. The
// height is capped only with clampHeight, so long text keeps its full height.
QSizeF measure(const QString &text, int pixels, const QSizeF &box, bool clampHeight)
{
    QFont font;
    font.setPixelSize(pixels);
    const QSizeF size = QFontMetricsF(font).boundingRect(QRectF(0, 0, box.width(), 1e6), Qt::TextWordWrap, text).size();
    return QSizeF(std::min(size.width(), box.width()),
                  clampHeight ? std::min(size.height(), box.height()) : size.height());
}

} // namespace

void ChartCellFrame::setChartMessage(const ChartMessage &message)
{
    m_message = message;
    const double S = AppSettings::instance().effectiveSize().width();
    const int type = message.messageType;
    if (showTime) {
        const QSizeF t = measure(message.time, 12, QSizeF(320, 100), true);
        timeRect = QRectF((S - t.width()) * 0.5, 10, t.width(), t.height());
    } else {
        timeRect = QRectF();
    }
    // Only type 1 goes on the right, 50 from the right edge; every other type sits 10 from the
    // left.
    const double iconX = type == 1 ? S - 50 : 10;
    iconRect = QRectF(iconX, timeRect.bottom() + 10, 40, 40);
    const QSizeF name = measure(message.name, 14, QSizeF(100, 20), true);
    nameRect = QRectF(type == 1 ? iconX - 50 : iconX + 50, iconRect.y(), name.width() + 10, name.height() + 10);

    // Pictures and videos keep this 100 x 100 until changeRectwith sizes them.
    double w = 100, h = 100;
    if (message.contentType == ChartMessage::Voice) {
        w = 80;
        h = 30;
    } else if (message.contentType == ChartMessage::Text) {
        const QSizeF text = measure(message.content, 16, QSizeF(200, 1e6), false);
        w = text.width();
        h = text.height();
    }
    placeBubble(w, h, type);
}

void ChartCellFrame::placeBubble(double w, double h, int type)
{
    double x = 0;
    if (type == 1) {
        // The bubble ends 25 left of the picture, so its width of w + 20 leaves a gap of 5. For S
        // = 1000 and w = 100, the picture is at 950 and the bubble runs from 825 to 945.
        x = iconRect.x() - w - 25;
        mediaViewRect = QRectF(5, 5, w, h);
    } else {
        x = iconRect.right();
        mediaViewRect = QRectF(15, 5, w, h);
    }
    chartViewRect = QRectF(x, nameRect.bottom(), w + 20, h + 10);
    cellHeight = showTime ? timeRect.bottom() : std::max(iconRect.bottom(), chartViewRect.bottom());
}

void ChartCellFrame::changeRectwith(const QImage &image, int type)
{
    const QSizeF size = CommonTools::GetPicthumbnaiSize(image);
    placeBubble(size.width(), size.height(), type);
}
