#pragma once
#include <QVideoFrame>
#include <QWidget>

class QVideoSink;

// The picture of the movie player: the latest frame of its video sink,
// whole and centred on black. It is a plain widget (not a native window),
// so the player's controls can be drawn over it; it takes no input, so a
// tap on the picture goes to the player.
class MovieVideoView : public QWidget
{
    Q_OBJECT
public:
    explicit MovieVideoView(QWidget *parent = nullptr);

    QVideoSink *videoSink() const { return m_sink; }
    // The frame shown; invalid until the first one arrives.
    QVideoFrame currentFrame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVideoSink *m_sink;
    QVideoFrame m_frame;
};
