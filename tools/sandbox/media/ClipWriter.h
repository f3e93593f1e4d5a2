#pragma once
#include <QImage>
#include <QString>
#include <functional>

// Short clips made with libavformat/libavcodec: MPEG-4 Part 2 pictures and,
// when asked, a mono AAC track as long as the pictures, in an MP4 or
// QuickTime file whose index comes first (so that it plays while it streams),
// or as a live HLS playlist (no end) with its MPEG-TS segments beside it
// (H.264 pictures there).
// The sandbox's demo media and the tests' video fixtures are made with it.
namespace ClipWriter {

constexpr int kSampleRate = 44100;

struct Clip
{
    QString container = QStringLiteral("mp4"); // "mp4", "mov" or "hls" (<name>0.ts, <name>1.ts, …)
    int width = 320;                           // even
    int height = 240;                          // even
    int fps = 15;
    int frames = 15;
    int videoBitRate = 0; // bits a second; 0 leaves the encoder's own
    // Picture `i` (0 … frames - 1), width × height.
    std::function<QImage(int i)> picture;
    // Sample `n` of the sound at kSampleRate, in -1 … 1; no sound track when empty.
    std::function<float(qint64 n)> sound;
    // How a picture becomes YUV 4:2:0: false takes each 2×2 block's colour
    // from its top-left pixel, true runs libswscale's bilinear filter.
    bool swscale = false;
};

// Writes the clip to `path`; false when an encoder is missing or a step fails.
bool write(const QString &path, const Clip &clip);

} // namespace ClipWriter
