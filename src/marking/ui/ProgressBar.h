#pragma once
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

class QGraphicsOpacityEffect;
class QLabel;
class QSequentialAnimationGroup;

// A thin bar (22 points high) showing the segments of a segmented recording
// as coloured pieces laid end to end, 1 point of track between them, with a
// blinking position marker at the end of the last piece.
class ProgressBar : public QWidget
{
    Q_OBJECT
public:
    enum Style { Normal = 0, Marked = 1 };

    // A new bar at x 0, y 0, as wide as the app's screen, 22 high.
    static ProgressBar *getInstance(QWidget *parent = nullptr);
    explicit ProgressBar(const QRect &frame, QWidget *parent = nullptr);

    QWidget *getProgressView();
    void addProgressView();
    void setLastProgressToWidth(int width);
    void setLastProgressToStyle(int style);
    void deleteLastProgress();
    void refreshIndicatorPosition();
    void startShining();
    void stopShining();
    void onTimer();

    QList<QWidget *> progressViewArray() const { return m_progressViewArray; }
    QWidget *barView() const { return m_barView; }
    QLabel *progressIndicator() const { return m_progressIndicator; }
    QTimer *shiningTimer() const { return m_shiningTimer.get(); }
    qreal indicatorAlpha() const;

    static QColor backgroundColor() { return QColor(11, 11, 11); }
    static QColor trackColor() { return QColor(38, 38, 38); }
    static QColor normalColor() { return QColor(68, 214, 254); }
    static QColor markedColor() { return QColor(224, 66, 39); }

private:
    void initalize();

    QList<QWidget *> m_progressViewArray;
    QWidget *m_barView = nullptr;
    QLabel *m_progressIndicator = nullptr;
    QGraphicsOpacityEffect *m_indicatorOpacity = nullptr;
    std::unique_ptr<QTimer> m_shiningTimer;
    QPointer<QSequentialAnimationGroup> m_blink;
};
