#pragma once
#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

// The circular download-progress indicator of list rows: a closed ring
// (a full track in the fill colour) on a clear background, with the part
// received drawn over it in the stroke colour, clockwise from twelve
// o'clock. Without a known total it turns a short arc instead of showing a
// fraction.
//
// Progress reports may come for every chunk of a download; the view takes
// each one at once (fraction()) but repaints at most about ten times a
// second, and always shows the latest value in the end.
class DownloadRingView : public QWidget
{
    Q_OBJECT
public:
    explicit DownloadRingView(QWidget *parent = nullptr);

    // Fill red 0.93 green 0.93 blue 0.98, stroke red 0.24 green 0.75 blue
    // 0.76, radius half the view's size: the look both lists ask for.
    void setFillColor(const QColor &color);
    QColor fillColor() const { return m_fill; }
    void setStrokeColor(const QColor &color);
    QColor strokeColor() const { return m_stroke; }
    // The ring's outer radius as a share of the view's smaller side.
    void setRadiusRatio(qreal ratio);
    qreal radiusRatio() const { return m_radiusRatio; }

    // Bytes expected and bytes received so far. An expected total of zero or
    // less (no length announced) makes the ring turn without a fraction.
    void setProgress(qint64 expected, qint64 received);
    // Back to an empty ring with a known total (a reused row).
    void reset();

    bool isIndeterminate() const { return m_indeterminate; }
    // The fraction last reported, 0 to 1 (0 while indeterminate).
    qreal fraction() const { return m_fraction; }
    // The fraction the last paint showed.
    qreal shownFraction() const { return m_shown; }

    static constexpr int minRepaintIntervalMs = 100;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void requestRepaint();
    void updateSpin();

    QColor m_fill{QColor::fromRgbF(0.93f, 0.93f, 0.98f)};
    QColor m_stroke{QColor::fromRgbF(0.24f, 0.75f, 0.76f)};
    qreal m_radiusRatio = 0.5;
    qreal m_fraction = 0;
    qreal m_shown = 0;
    bool m_indeterminate = false;
    int m_spinAngle = 0; // degrees, while indeterminate
    QElapsedTimer m_sinceRepaint;
    QTimer m_repaintTimer; // a repaint held back by the rate limit
    QTimer m_spinTimer;
};
