#pragma once
#include "marking/PointOfInterest.h"
#include "marking/SBVideoData.h"
#include "marking/ui/SBVideoRecorderDelegate.h"
#include "marking/ui/VideoPreviewView.h"
#include "platform/Dispatch.h"
#include "platform/WeakDelegate.h"

#include <QCamera>
#include <QCameraDevice>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <memory>

class QAudioSource;
class QIODevice;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;
class SegmentEncoder;
class TestPatternSource;

// Records video with sound in segments, one MP4 per segment, under the
// length limit of "__videoTimekey" (60 s when absent), with a live preview,
// torch, front and back camera, focus and exposure at a tapped point; removes
// the last or all segment files and joins the segments (or exports the last)
// into one square MP4. The camera is a Qt camera; a device without a back
// camera gets a generated test pattern in its place (640 x 480, 30 frames a
// second, no torch, no front camera). The sound is the default input, else
// silence. Every file it writes, deletes or joins lies in the videos folder
// (VideoFiles); a segment URL elsewhere is refused.
class SBVideoRecorder : public QObject
{
    Q_OBJECT
public:
    explicit SBVideoRecorder(QObject *parent = nullptr);
    ~SBVideoRecorder() override;

    void initalize();
    void initCapture();
    // The camera for the front flag (a null device for the test pattern).
    QCameraDevice getCameraDevice(bool front) const;

    void startRecordingToOutputFileURL(const QUrl &fileURL);
    void stopCurrentVideoRecording();
    void startCountDurTimer();
    void stopCountDurTimer();
    double getTotalVideoDuration() const { return m_totalVideoDur; }
    int getVideoCount() const { return int(m_videoFileDataArray.size()); }
    void deleteLastVideo();
    void deleteAllVideo();
    void mergeVideoFiles();
    void exportMp4Medio();
    void focusInPoint(QPointF point);
    void focusWithMode(QCamera::FocusMode focusMode, QCamera::ExposureMode exposureMode, QPointF devicePoint,
                       bool monitorSubjectAreaChange);
    void openTorch(bool on);
    void switchCamera();
    QPointF convertToPointOfInterestFromViewCoordinates(QPointF point) const;

    SBVideoRecorderDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(SBVideoRecorderDelegate *delegate) { m_delegate.set(delegate); }
    // The live preview; its owner adds it to a view (it is deleted with the
    // recorder while it has no parent).
    VideoPreviewView *preViewLayer() const { return m_preViewLayer; }
    QMediaCaptureSession *captureSession() const { return m_captureSession.get(); }
    QTimer *countDurTimer() { return &m_countDurTimer; }
    QCamera *videoDeviceInput() const { return m_videoDeviceInput.get(); }
    double MAX_VIDEO_DUR_f() const { return m_maxVideoDur; }
    double currentVideoDur() const { return m_currentVideoDur; }
    QUrl currentFileURL() const { return m_currentFileURL; }
    double totalVideoDur() const { return m_totalVideoDur; }
    QList<SBVideoData> videoFileDataArray() const { return m_videoFileDataArray; }
    bool isFrontCameraSupported() const { return m_isFrontCameraSupported; }
    bool isCameraSupported() const { return m_isCameraSupported; }
    bool isTorchSupported() const { return m_isTorchSupported; }
    bool isTorchOn() const { return m_isTorchOn; }
    bool isUsingFrontCamera() const { return m_isUsingFrontCamera; }
    bool isUsingTestPattern() const { return m_pattern != nullptr && !m_videoDeviceInput; }
    // A segment is being recorded or finished.
    bool isRecording() const { return m_encoder != nullptr; }
    int droppedFrames() const { return m_droppedFrames; }

    // The limit from the user defaults.
    static double storedLimit();
    // Waits for file removals and joins under way (tests, shutdown).
    void waitForBackgroundWork();

private:
    void onFrame(const QImage &frame);
    void onSegmentFinished(const QUrl &url, bool ok, const QString &error);
    void startSound();
    void stopSound();
    void useCamera(const QCameraDevice &device);
    void joinFiles(const QStringList &paths);
    void removeFile(const QUrl &url, bool report, double totalDur);

    double m_maxVideoDur = 60.0;
    bool m_isFrontCameraSupported = false;
    bool m_isCameraSupported = false;
    bool m_isTorchSupported = false;
    bool m_isTorchOn = false;
    bool m_isUsingFrontCamera = false;
    WeakDelegate<SBVideoRecorderDelegate> m_delegate;
    QPointer<VideoPreviewView> m_preViewLayer;
    std::unique_ptr<QMediaCaptureSession> m_captureSession;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<TestPatternSource> m_pattern;
    QTimer m_countDurTimer;
    double m_currentVideoDur = 0;
    QUrl m_currentFileURL;
    double m_totalVideoDur = 0;
    QList<SBVideoData> m_videoFileDataArray;
    std::unique_ptr<QCamera> m_videoDeviceInput;
    QCameraDevice m_frontCamera;
    QCameraDevice m_backCamera;

    std::unique_ptr<SegmentEncoder> m_encoder;
    bool m_capturing = false; // pictures and sound go to m_encoder
    QElapsedTimer m_segmentClock;
    QSize m_frameSize; // of the pictures the camera gives
    std::unique_ptr<QAudioSource> m_sound;
    QPointer<QIODevice> m_soundIo;
    int m_droppedFrames = 0;
    WorkQueue m_files{1}; // removals, in order
    WorkQueue m_joins{1};
};
