#pragma once
#include <QByteArray>
#include <QList>

// Walks an MPEG audio stream frame by frame, reading only the frame headers
// (written from the MPEG-1/2 layer III header layout; no decoder involved).
namespace Mp3Frames {

struct Frame
{
    qsizetype offset = 0;
    int size = 0;       // bytes, header included
    int bitrate = 0;    // kbit/s
    int sampleRate = 0; // Hz
    int samples = 0;    // per channel
    int mode = 0;       // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
};

struct Stream
{
    QList<Frame> frames;
    bool wholeFrames = false; // the frames run from the first byte exactly to the last
    qsizetype badOffset = -1; // where the walk stopped, when not at the end

    double seconds() const;
    // The info frame LAME writes first ("Info" or "Xing"), when there is one.
    bool hasInfoFrame(const QByteArray &data) const;
};

Stream parse(const QByteArray &data);

} // namespace Mp3Frames
