#pragma once
#include <QImage>
#include <QWidget>

// The camera's live preview: paints the last picture it was given so that it
// fills the view, cut at the edges (aspect fill).
class VideoPreviewView : public QWidget
{
    Q_OBJECT
public:
    explicit VideoPreviewView(QWidget *parent = nullptr);

    void setFrame(const QImage &frame);
    QImage frame() const { return m_frame; }
    // The part of the picture the view shows.
    static QRectF sourceRect(QSize picture, QSize view);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_frame;
};
