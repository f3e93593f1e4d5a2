#pragma once
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QTimer>

// The camera of a device without one: a generated picture, 640 x 480 at 30
// frames a second, of colour bars that move and a clock whose hand sweeps
// once a second, so that any two frames differ. Drawn without fonts, so it
// needs no windowing system.
class TestPatternSource : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr int kFps = 30;

    explicit TestPatternSource(QObject *parent = nullptr);

    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }

    // The picture at `ms` milliseconds.
    static QImage frameAt(qint64 ms);

Q_SIGNALS:
    void frameReady(const QImage &frame);

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_next = 0; // the next frame's number
};
