#pragma once
#include <QString>
#include <QUrl>

class SBVideoRecorder;

// What the video segment recorder tells its owner, on the main thread. Every
// report is optional. An error is a text ("" for none).
class SBVideoRecorderDelegate
{
public:
    virtual ~SBVideoRecorderDelegate() = default;
    virtual void didStartRecordingToOutPutFileAtURL(SBVideoRecorder *, const QUrl &) {}
    // On every 0.05 s tick of a segment.
    virtual void didRecordingToOutPutFileAtURL(SBVideoRecorder *, const QUrl &, double duration,
                                               double recordedVideosTotalDur)
    {}
    // `totalDur` carries the segment's length again.
    virtual void didFinishRecordingToOutPutFileAtURL(SBVideoRecorder *, const QUrl &, double duration, double totalDur,
                                                     const QString &error)
    {}
    virtual void didRemoveVideoFileAtURL(SBVideoRecorder *, const QUrl &, double totalDur, const QString &error) {}
    // An empty URL when the join failed.
    virtual void didFinishMergingVideosToOutPutFileAtURL(SBVideoRecorder *, const QUrl &) {}
    virtual void didPauseMergingVideosToOutPutFileAtURL(SBVideoRecorder *) {}
    virtual void didResumeMergingVideosToOutPutFileAtURL(SBVideoRecorder *) {}
};
