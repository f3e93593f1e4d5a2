#pragma once
#include "marking/ChartMessage.h"
#include "platform/WeakDelegate.h"

#include <QWidget>

class ActivityIndicatorView;
class ChartContentView;
class LongPress;
class QLabel;

// What an answer bubble tells its row.
class ChartContentViewDelegate
{
public:
    virtual ~ChartContentViewDelegate() = default;
    virtual void chartContentViewLongPress(ChartContentView *view, const QString &content) = 0;
    virtual void chartContentViewTapPress(ChartContentView *view, const QString &content) = 0;
};

// The bubble of an answer row: a stretchable background picture, the text,
// the media picture (picture, voice symbol or video still), a busy
// indicator and the voice length beside it. A tap (then no taps for 0.3 s)
// and a press of a second go to the delegate. Set the message before the
// frame: the label's inset depends on the side.
class ChartContentView : public QWidget
{
    Q_OBJECT
public:
    explicit ChartContentView(const QRect &frame, QWidget *parent = nullptr);

    void setChartMessage(const ChartMessage &message) { m_message = message; }
    const ChartMessage &chartMessage() const { return m_message; }
    void setDelegate(ChartContentViewDelegate *delegate) { m_delegate.set(delegate); }
    // Places the bubble and lays out the background and the label.
    void setFrame(const QRect &frame);

    QLabel *backImageView() const { return m_back; }
    QLabel *contentLabel() const { return m_label; }
    QLabel *mediaImageView() const { return m_media; }
    ActivityIndicatorView *indicatorView() const { return m_indicator; }
    QLabel *audioDurationTimeLabel() const { return m_duration; }

    void tapPress();
    void longTap();

    static constexpr int tapPauseMs = 300;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ChartMessage m_message;
    WeakDelegate<ChartContentViewDelegate> m_delegate;
    QLabel *m_back;
    QLabel *m_label;
    QLabel *m_media;
    ActivityIndicatorView *m_indicator;
    QLabel *m_duration;
    LongPress *m_press;
};
