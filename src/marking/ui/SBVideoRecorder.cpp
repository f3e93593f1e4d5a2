/*
 * Records video segments from the back or front camera, or from a test pattern when there is no
 * back camera, into files in the videos folder, and keeps the finished segments with their
 * durations. Frames from the camera's sink or the pattern go to the preview view and, while a
 * segment is capturing, to a segment encoder with microphone audio, both stamped by the segment
 * clock. A 50 ms timer counts the segment's duration, reports it to the delegate and stops the
 * segment at the limit. Finishing a segment, deleting files and joining them run off the main
 * thread and report back on it through guarded pointers, so a recorder deleted meanwhile gets no
 * call.
 */
#include "marking/ui/SBVideoRecorder.h"

#include "marking/SegmentEncoder.h"
#include "marking/TestPatternSource.h"
#include "marking/VideoFiles.h"
#include "marking/VideoJoiner.h"
#include "marking/ui/VideoPreviewView.h"
#include "platform/AudioRecorder.h"
#include "platform/UserDefaults.h"

#include <QAudioSource>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QRegularExpression>
#include <QVideoFrame>
#include <QVideoSink>

Q_LOGGING_CATEGORY(lcVideoRecorder, "tc.marking.videorecorder")

namespace {

// The settings key of the duration limit; its stored text is read through leadingNumber.
const QString kVideoTimeKey = QStringLiteral("__videoTimekey");

// The leading decimal number of a text ("12.5s" 12.5, "x" 0).
double leadingNumber(const QString &text)
{
    // Optional blanks and sign, then digits with an optional fraction or a bare fraction, then an
    // optional exponent: " 1.5e2s" gives 150, and text with no match gives 0.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0.0;
}

// The camera format nearest to 640 x 480, at 30 frames a second or more.
QCameraFormat mediumFormat(const QCameraDevice &device)
{
    QCameraFormat best;
    qint64 bestScore = std::numeric_limits<qint64>::max();
    for (const QCameraFormat &f : device.videoFormats()) {
        const QSize r = f.resolution();
        // The score is the pixel-count distance from 640 x 480, plus 10,000,000 under 29 frames a
        // second: 1280 x 720 scores 614,400, while 640 x 480 at 15 frames scores 10,000,000. With
        // no formats the result is null, which useCamera checks.
        qint64 score = std::abs(qint64(r.width()) * r.height() - 640 * 480);
        if (f.maxFrameRate() < 29)
            score += 10'000'000;
        if (score < bestScore) {
            bestScore = score;
            best = f;
        }
    }
    return best;
}

} // namespace

SBVideoRecorder::SBVideoRecorder(QObject *parent) : QObject(parent)
{
    // Each tick adds 0.05 s to the segment's duration; the count comes from ticks, not from
    // reading a clock.
    m_countDurTimer.setInterval(50);
    connect(&m_countDurTimer, &QTimer::timeout, this, [this] {
        m_currentVideoDur += 0.05;
        if (SBVideoRecorderDelegate *d = m_delegate.get())
            d->didRecordingToOutPutFileAtURL(this, m_currentFileURL, m_currentVideoDur, m_totalVideoDur);
        // The limit is checked against the total plus the current segment: with a 60 s limit and
        // nothing before, the segment stops after about 1200 ticks, once the delegate has had that
        // tick's report.
        if (m_totalVideoDur + m_currentVideoDur >= m_maxVideoDur)
            stopCurrentVideoRecording();
    });
    initalize();
}

SBVideoRecorder::~SBVideoRecorder()
{
    m_countDurTimer.stop();
    stopSound();
    if (m_capturing && m_encoder) {
        // A segment still recording is finished without a report.
        m_capturing = false;
        m_encoder->finish(m_currentVideoDur, {});
    }
    m_encoder.reset();
    // Waits for queued removals and joins, whose tasks hold only a guarded pointer to the
    // recorder.
    m_files.waitForDone();
    m_joins.waitForDone();
    // The preview view was made without a parent; it is deleted here only when nothing has taken
    // it into a widget tree.
    if (m_preViewLayer && !m_preViewLayer->parent())
        delete m_preViewLayer;
}

double SBVideoRecorder::storedLimit()
{
    const UserDefaults &defaults = UserDefaults::standard();
    // A missing key gives 60 s; stored text with no leading number gives 0.
    return defaults.contains(kVideoTimeKey) ? leadingNumber(defaults.value(kVideoTimeKey).toString()) : 60.0;
}

void SBVideoRecorder::initalize()
{
    initCapture();
    m_videoFileDataArray.clear();
    m_totalVideoDur = 0;
    m_maxVideoDur = storedLimit();
}

void SBVideoRecorder::initCapture()
{
    // Front-facing is the front camera; any other is the back one, the last met.
    for (const QCameraDevice &device : QMediaDevices::videoInputs()) {
        if (device.position() == QCameraDevice::FrontFace)
            m_frontCamera = device;
        else
            m_backCamera = device;
    }
    m_isFrontCameraSupported = !m_frontCamera.isNull();
    m_isCameraSupported = true; // a camera, or the test pattern in its place
    m_preViewLayer = new VideoPreviewView();
    // With no back camera the pattern feeds onFrame instead, front switching is off and no capture
    // session is made, so useCamera is never reached.
    if (m_backCamera.isNull()) {
        m_isFrontCameraSupported = false;
        m_pattern = std::make_unique<TestPatternSource>();
        connect(m_pattern.get(), &TestPatternSource::frameReady, this, &SBVideoRecorder::onFrame);
        m_pattern->start();
        return;
    }
    m_captureSession = std::make_unique<QMediaCaptureSession>();
    m_sink = std::make_unique<QVideoSink>();
    m_captureSession->setVideoSink(m_sink.get());
    // Invalid frames are dropped; valid ones become images for onFrame, the same path the pattern
    // takes.
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (frame.isValid())
            onFrame(frame.toImage());
    });
    useCamera(m_backCamera);
    // Torch support is read once, from the back camera, at start.
    m_isTorchSupported = m_videoDeviceInput && m_videoDeviceInput->isTorchModeSupported(QCamera::TorchOn);
}

void SBVideoRecorder::useCamera(const QCameraDevice &device)
{
    // Each use makes a new camera; the session switches to it before the assignment below destroys
    // the previous one.
    auto camera = std::make_unique<QCamera>(device);
    const QCameraFormat format = mediumFormat(device);
    if (!format.isNull())
        camera->setCameraFormat(format);
    if (camera->isExposureModeSupported(QCamera::ExposureAuto))
        camera->setExposureMode(QCamera::ExposureAuto);
    connect(camera.get(), &QCamera::errorOccurred, this,
            [](QCamera::Error, const QString &text) { qCWarning(lcVideoRecorder) << "camera:" << text; });
    m_captureSession->setCamera(camera.get());
    m_videoDeviceInput = std::move(camera);
    m_videoDeviceInput->start();
}

QCameraDevice SBVideoRecorder::getCameraDevice(bool front) const
{
    return front ? m_frontCamera : m_backCamera;
}

void SBVideoRecorder::onFrame(const QImage &frame)
{
    if (frame.isNull())
        return;
    // The latest frame's size is kept so that a new segment's encoder is made for the size frames
    // have now.
    m_frameSize = frame.size();
    if (m_preViewLayer)
        m_preViewLayer->setFrame(frame);
    // Frames the encoder refuses are counted, not retried.
    if (m_capturing && m_encoder && !m_encoder->pushFrame(frame, m_segmentClock.elapsed()))
        ++m_droppedFrames;
}

void SBVideoRecorder::startRecordingToOutputFileURL(const QUrl &fileURL)
{
    // The limit is checked before the in-progress segment, so at the limit only the limit message
    // is logged.
    if (m_totalVideoDur >= m_maxVideoDur) {
        qCInfo(lcVideoRecorder) << "视频总长达到最大";
        return;
    }
    if (m_encoder) {
        qCInfo(lcVideoRecorder) << "a segment is still being recorded";
        return;
    }
    // Only a local file URL inside the videos folder is accepted; any other URL gives an empty
    // path for that check.
    const QString path = fileURL.isLocalFile() ? fileURL.toLocalFile() : QString();
    if (!VideoFiles::isInFolder(path)) {
        qCWarning(lcVideoRecorder) << "refused: a segment goes only into the videos folder";
        return;
    }
    VideoFiles::createFolderIfNotExist();
    // Until onSegmentFinished resets it, a non-null encoder marks a segment as unfinished, so the
    // check above refuses a new one even after capturing has stopped.
    m_encoder = std::make_unique<SegmentEncoder>(path, m_frameSize);
    m_segmentClock.start();
    m_capturing = true;
    startSound();
    // Recording has started.
    m_currentFileURL = fileURL;
    m_currentVideoDur = 0;
    startCountDurTimer();
    if (SBVideoRecorderDelegate *d = m_delegate.get())
        d->didStartRecordingToOutPutFileAtURL(this, fileURL);
}

void SBVideoRecorder::stopCurrentVideoRecording()
{
    stopCountDurTimer();
    // The timer stops even when nothing is capturing.
    if (!m_capturing || !m_encoder)
        return;
    // Capturing ends at once so frames and audio stop going to the encoder, and stopSound hands
    // over the last buffered audio before finish is asked for.
    m_capturing = false;
    stopSound();
    QPointer<SBVideoRecorder> self(this);
    const QUrl url = m_currentFileURL;
    // The finish report is posted to the main thread and dropped there if the recorder has gone.
    m_encoder->finish(m_currentVideoDur, [self, url](bool ok, const QString &error) {
        Dispatch::onMain([self, url, ok, error] {
            if (self)
                self->onSegmentFinished(url, ok, error);
        });
    });
}

void SBVideoRecorder::onSegmentFinished(const QUrl &url, bool ok, const QString &error)
{
    m_encoder.reset();
    // The duration is read at report time; no new segment can have started since, because the
    // encoder was still set until the line above.
    const double duration = m_currentVideoDur;
    m_totalVideoDur += duration;
    // A failed segment is still reported to the delegate, with its error, but is not listed for
    // merging or deleting.
    if (ok)
        m_videoFileDataArray.append(SBVideoData{duration, url});
    if (SBVideoRecorderDelegate *d = m_delegate.get())
        d->didFinishRecordingToOutPutFileAtURL(this, url, duration, duration, ok ? QString() : error);
    // The limit is for each segment on its own.
    m_totalVideoDur = 0;
}

void SBVideoRecorder::startSound()
{
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    if (input.isNull())
        return; // silence: the encoder pads the sound track
    m_sound = std::make_unique<QAudioSource>(input, AudioRecorder::voiceFormat());
    // When the source fails to start it is dropped, so stopSound finds nothing to stop.
    m_soundIo = m_sound->start();
    if (!m_soundIo) {
        m_sound.reset();
        return;
    }
    connect(m_soundIo, &QIODevice::readyRead, this, [this] {
        // Audio is pushed only while a segment is capturing, stamped by the same clock as the
        // frames.
        if (m_soundIo && m_capturing && m_encoder)
            m_encoder->pushAudio(m_soundIo->readAll(), m_segmentClock.elapsed());
    });
}

void SBVideoRecorder::stopSound()
{
    if (!m_sound)
        return;
    // Buffered audio reaches the encoder before the source stops.
    if (m_soundIo && m_encoder)
        m_encoder->pushAudio(m_soundIo->readAll(), m_segmentClock.elapsed());
    m_sound->stop();
    m_sound.reset();
    m_soundIo = nullptr;
}

void SBVideoRecorder::startCountDurTimer()
{
    m_countDurTimer.start();
}

void SBVideoRecorder::stopCountDurTimer()
{
    m_countDurTimer.stop();
}

void SBVideoRecorder::removeFile(const QUrl &url, bool report, double totalDur)
{
    QPointer<SBVideoRecorder> self(this);
    // The removal runs on the file queue, and the path is checked there.
    m_files.async([self, url, report, totalDur] {
        // The URL's own local file: escaped names (blanks, Chinese) included.
        const QString path = url.toLocalFile();
        // A path outside the videos folder, or a file already gone, is skipped with no report at
        // all.
        if (!VideoFiles::isInFolder(path) || !QFileInfo::exists(path))
            return;
        QFile file(path);
        const QString error = file.remove() ? QString() : file.errorString();
        // Bulk deletions only log their errors; single deletions report to the delegate on the
        // main thread, with an empty error on success.
        if (!report) {
            if (!error.isEmpty())
                qCWarning(lcVideoRecorder).noquote() << QStringLiteral("deleteAllVideo删除视频文件出错:%1").arg(error);
            return;
        }
        Dispatch::onMain([self, url, totalDur, error] {
            if (self)
                if (SBVideoRecorderDelegate *d = self->m_delegate.get())
                    d->didRemoveVideoFileAtURL(self, url, totalDur, error);
        });
    });
}

void SBVideoRecorder::deleteLastVideo()
{
    if (m_videoFileDataArray.isEmpty())
        return;
    const SBVideoData last = m_videoFileDataArray.takeLast();
    // The total is lowered, never below 0, before the removal is queued, and that figure is what
    // the delegate gets.
    m_totalVideoDur = std::max(0.0, m_totalVideoDur - last.duration);
    removeFile(last.fileURL, true, m_totalVideoDur);
}

void SBVideoRecorder::deleteAllVideo()
{
    // Each file is removed on the queue without a delegate report.
    for (const SBVideoData &data : std::as_const(m_videoFileDataArray))
        removeFile(data.fileURL, false, m_totalVideoDur);
}

void SBVideoRecorder::joinFiles(const QStringList &paths)
{
    VideoFiles::createFolderIfNotExist();
    // The output path is chosen on the main thread before the join is queued.
    const QString output = VideoFiles::newMergePath();
    QPointer<SBVideoRecorder> self(this);
    m_joins.async([self, paths, output] {
        QStringList inside;
        // Inputs outside the videos folder are dropped before joining, without a message.
        for (const QString &p : paths)
            if (VideoFiles::isInFolder(p))
                inside << p;
        const VideoJoiner::Result result = VideoJoiner::join(inside, output);
        if (!result.ok)
            qCWarning(lcVideoRecorder) << "join failed:" << result.error;
        // A failed join reports an empty URL to the delegate.
        const QUrl url = result.ok ? QUrl::fromLocalFile(output) : QUrl();
        Dispatch::onMain([self, url] {
            if (self)
                if (SBVideoRecorderDelegate *d = self->m_delegate.get())
                    d->didFinishMergingVideosToOutPutFileAtURL(self, url);
        });
    });
}

void SBVideoRecorder::mergeVideoFiles()
{
    QStringList paths;
    for (const SBVideoData &data : std::as_const(m_videoFileDataArray))
        paths << data.fileURL.toLocalFile();
    joinFiles(paths);
}

void SBVideoRecorder::exportMp4Medio()
{
    QStringList paths;
    // Only the last segment goes to the joiner; with none recorded the list is empty.
    if (!m_videoFileDataArray.isEmpty())
        paths << m_videoFileDataArray.last().fileURL.toLocalFile();
    joinFiles(paths);
}

void SBVideoRecorder::waitForBackgroundWork()
{
    // Blocks until queued removals and joins have run.
    m_files.waitForDone();
    m_joins.waitForDone();
}

QPointF SBVideoRecorder::convertToPointOfInterestFromViewCoordinates(QPointF point) const
{
    // The aperture is the camera format's resolution or the pattern's fixed size; without either
    // it stays empty for the conversion.
    std::optional<QSizeF> aperture;
    if (m_videoDeviceInput) {
        const QSize r = m_videoDeviceInput->cameraFormat().resolution();
        if (r.isValid())
            aperture = QSizeF(r);
    } else if (m_pattern) {
        aperture = QSizeF(TestPatternSource::kWidth, TestPatternSource::kHeight);
    }
    const QSizeF size = m_preViewLayer ? QSizeF(m_preViewLayer->size()) : QSizeF();
    // Maps a point in the preview to device coordinates, taking the preview to fill its size with
    // aspect-fill cropping.
    return PointOfInterest::convert(point, size, PointOfInterest::Gravity::AspectFill, aperture);
}

void SBVideoRecorder::focusInPoint(QPointF point)
{
    focusWithMode(QCamera::FocusModeAuto, QCamera::ExposureAuto, convertToPointOfInterestFromViewCoordinates(point),
                  true);
}

void SBVideoRecorder::focusWithMode(QCamera::FocusMode focusMode, QCamera::ExposureMode exposureMode,
                                    QPointF devicePoint, bool monitorSubjectAreaChange)
{
    // Qt's camera belongs to the main thread, so the changes are made here.
    QCamera *camera = m_videoDeviceInput.get();
    if (!camera) {
        if (!m_pattern)
            qCWarning(lcVideoRecorder).noquote() << QStringLiteral("对焦错误:%1").arg(QStringLiteral("no camera"));
        return; // the test pattern has neither focus nor exposure
    }
    // Each setting is applied only when the camera supports it; unsupported ones are left as they
    // were.
    if (camera->supportedFeatures() & QCamera::Feature::CustomFocusPoint)
        camera->setCustomFocusPoint(devicePoint);
    if (camera->isFocusModeSupported(focusMode))
        camera->setFocusMode(focusMode);
    if (camera->isExposureModeSupported(exposureMode))
        camera->setExposureMode(exposureMode);
    Q_UNUSED(monitorSubjectAreaChange); // Qt's cameras have no such watch
}

void SBVideoRecorder::openTorch(bool on)
{
    // The wanted state is stored even without a torch, so switchCamera knows to turn it off.
    m_isTorchOn = on;
    if (m_isTorchSupported && m_videoDeviceInput)
        m_videoDeviceInput->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
}

void SBVideoRecorder::switchCamera()
{
    if (!m_isFrontCameraSupported || !m_captureSession || !m_videoDeviceInput)
        return;
    // The torch is turned off, and the stored state cleared, before the switch.
    if (m_isTorchOn)
        openTorch(false);
    m_isUsingFrontCamera = !m_isUsingFrontCamera;
    // useCamera replaces the session's camera, with the same format choice and auto exposure for
    // the new device.
    useCamera(getCameraDevice(m_isUsingFrontCamera));
}
