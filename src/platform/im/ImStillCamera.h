#pragma once
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QSize>

class QCamera;
class QImageCapture;
class QMediaCaptureSession;

// Takes one still picture: from the first camera when the device has one,
// otherwise (or when the camera fails or takes longer than kTimeoutMs) a
// drawn test pattern stands in, so the feature works on any machine.
class ImStillCamera : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 5000;

    explicit ImStillCamera(QObject *parent = nullptr);
    ~ImStillCamera() override;

    static bool hasCamera();
    void capture();
    // Colour bars with the moment written over them in Beijing time.
    static QImage testPattern(const QSize &size, const QDateTime &when);

Q_SIGNALS:
    void captured(const QImage &image, bool fromCamera);

private:
    void deliver(const QImage &image, bool fromCamera);
    void release();

    QMediaCaptureSession *m_session = nullptr;
    QCamera *m_camera = nullptr;
    QImageCapture *m_capture = nullptr;
    bool m_busy = false;
};
