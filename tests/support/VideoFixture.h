#pragma once
#include <QColor>
#include <QString>

// Small videos made in the test with libavformat/libavcodec: MPEG-4 Part 2
// frames of one colour, optionally with an AAC tone as long as the picture,
// in an MP4 or QuickTime file with its index first (so that it also plays
// while it streams over HTTP), or as a live HLS playlist with its segments.
namespace Fixtures {

struct VideoShape
{
    int width = 64;
    int height = 48;
    int fps = 10;
    int frames = 10; // a second at 10 fps
    QColor colour = Qt::blue;
    QString container = QStringLiteral("mp4"); // "mp4", "mov" or "hls"
    bool withSound = false;                    // a 440 Hz tone, 44.1 kHz mono
};

bool writeVideo(const QString &path, const VideoShape &shape = {});

} // namespace Fixtures
