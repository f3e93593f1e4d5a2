/*
 * Keeps the most recent frame the video sink delivers and repaints with it: each new frame
 * replaces the stored one and schedules a paint, which fills the widget black and draws the frame
 * scaled to fit inside it, keeping its aspect ratio.
 */
#include "MovieVideoView.h"

#include <QPainter>
#include <QVideoSink>

MovieVideoView::MovieVideoView(QWidget *parent) : QWidget(parent), m_sink(new QVideoSink(this))
{
    setObjectName(QStringLiteral("movieVideo"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        m_frame = frame;
        update();
    });
}

void MovieVideoView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_frame.isValid())
        return;
    QVideoFrame::PaintOptions options;
    options.backgroundColor = Qt::black;
    options.aspectRatioMode = Qt::KeepAspectRatio;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QVideoFrame frame = m_frame;
    frame.paint(&p, QRectF(rect()), options);
}
