#pragma once
#include <QByteArray>
#include <QString>

// Short demo videos made with libavformat/libavcodec: MPEG-4 Part 2 frames
// of a ball rolling over a coloured ground with a title, and an AAC tone as
// long as the picture, in an MP4 file whose index comes first.
class DemoClip
{
public:
    DemoClip() = delete;

    // The file's bytes (empty when no encoder could be opened).
    static QByteArray mp4(const QString &title, double seconds = 2.0, int width = 320, int height = 240);
};
