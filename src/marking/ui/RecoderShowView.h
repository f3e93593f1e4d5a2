#pragma once
#include "marking/RecoderOverlay.h"

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

// The recording overlay: a dark rounded panel in the middle of the app
// window's content area with the microphone picture, a level meter of ten
// steps, a one-line prompt and, in the last seconds before the limit, a large
// count of the seconds left. There is one for the whole program; it lives in
// the app window's content area from its creation on (down to 64 points
// above the window's bottom edge) and is only shown and hidden afterwards.
class RecoderShowView : public QWidget, public RecoderOverlay
{
    Q_OBJECT
public:
    // The one overlay, made on the first call in the current app window (a
    // window of its own when there is none).
    static RecoderShowView *shareRecoderView();

    // RecoderOverlay (show/hide fade the overlay; QWidget's own are hidden).
    void show() override;
    void hide() override;
    void setTitleString(const QString &text, const QColor &background) override;
    void setProgress(int level) override;
    void setRemainTime(int elapsed, int limit) override;
    void hiddenRemainTime() override;
    void setBackimage() override;

    QLabel *voiceImageView() const { return m_voiceImageView; }
    QLabel *volumeImageView() const { return m_volumeImageView; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *timeLabel() const { return m_timeLabel; }
    // The names of the pictures shown ("" for none).
    QString voiceImageName() const { return m_voiceImageName; }
    QString volumeImageName() const { return m_volumeImageName; }
    QColor titleBackground() const { return m_titleBackground; }
    qreal alpha() const;

    static void registerImages();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    explicit RecoderShowView(QWidget *parent);
    void layoutInParent();
    void setVoiceImage(const QString &name, int width);
    void setVolumeImage(const QString &name);
    void setAlpha(qreal alpha);

    QWidget *m_panel;
    QLabel *m_voiceImageView;
    QLabel *m_volumeImageView;
    QLabel *m_titleLabel;
    QLabel *m_timeLabel;
    QString m_voiceImageName;
    QString m_volumeImageName;
    QColor m_titleBackground = Qt::transparent;
    QGraphicsOpacityEffect *m_opacity;
    QPointer<QPropertyAnimation> m_fade;
};
