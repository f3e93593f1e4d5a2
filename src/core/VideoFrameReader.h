#pragma once
#include <QImage>
#include <QString>
#include <memory>

// Takes still frames out of video files. The app uses one shared reader
// (libavformat/libavcodec by default); tests may put another in its place.
class VideoFrameReader
{
public:
    virtual ~VideoFrameReader() = default;

    // The frame at time 0 as it is stored (the track's rotation is not
    // applied), one pixel per point. A null image and a description in
    // `error` when the file cannot be opened or has no decodable picture.
    virtual QImage firstFrame(const QString &path, QString *error) const = 0;

    static const VideoFrameReader &shared();
    // Replaces the shared reader; null restores the default one.
    static void setShared(std::shared_ptr<const VideoFrameReader> reader);
};
