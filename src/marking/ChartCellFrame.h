#pragma once
#include "marking/ChartMessage.h"

#include <QImage>
#include <QRectF>

// The geometry of one answer bubble row, computed once from its entry before
// the row is shown: the time, the sender's picture and name, the bubble and
// the media inside it, and the row's height. Set `showTime` before the
// message. Needs a GUI application (text is measured with fonts).
class ChartCellFrame
{
public:
    bool showTime = false;
    double cellHeight = 0;
    QRectF nameRect;
    QRectF iconRect;
    QRectF timeRect;
    QRectF chartViewRect;
    QRectF mediaViewRect;

    const ChartMessage &chartMessage() const { return m_message; }
    // Keeps the message and lays the row out for it.
    void setChartMessage(const ChartMessage &message);
    // Lays the bubble out again for a picture of that image's display size,
    // on the side of `type`.
    void changeRectwith(const QImage &image, int type);

private:
    void placeBubble(double w, double h, int type);

    ChartMessage m_message;
};
