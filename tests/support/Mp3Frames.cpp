/*
 * Walks MPEG layer III audio from offset 0. readFrame decodes the 4-byte header at a position into
 * a Frame. parse steps forward by each frame's size until a header does not read or a frame would
 * run past the end. The Stream keeps the frames, whether they cover the data exactly, and where
 * the walk stopped.
 */
#include "Mp3Frames.h"

namespace Mp3Frames {

namespace {

// Layer III bit rates (kbit/s) by index, MPEG-1 and MPEG-2/2.5.
const int kBitrateV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1};
// Index 0 (free format) and index 15 are rejected by the bitrate <= 0 check.
const int kBitrateV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1};
// MPEG-1 sample rates; MPEG-2 halves them and MPEG-2.5 quarters them. Index 3 is rejected.
const int kRateV1[4] = {44100, 48000, 32000, -1};

bool readFrame(const QByteArray &data, qsizetype at, Frame *frame)
{
    if (at + 4 > data.size())
        return false;
    const auto *h = reinterpret_cast<const unsigned char *>(data.constData() + at);
    // Sync: 11 set bits, all of the first byte and the top three bits of the second.
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return false;
    const int version = (h[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (h[1] >> 1) & 3;   // 1: layer III
    // Version value 1 is reserved; only layer III is accepted.
    if (version == 1 || layer != 1)
        return false;
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    const int padding = (h[2] >> 1) & 1;
    const bool v1 = version == 3;
    const int bitrate = v1 ? kBitrateV1[bitrateIndex] : kBitrateV2[bitrateIndex];
    if (bitrate <= 0 || kRateV1[rateIndex] < 0)
        return false;
    const int rate = kRateV1[rateIndex] / (v1 ? 1 : version == 2 ? 2 : 4);
    frame->offset = at;
    frame->bitrate = bitrate;
    frame->sampleRate = rate;
    frame->samples = v1 ? 1152 : 576;
    // MPEG-1 at 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417 (truncated), or 418 with
    // padding.
    frame->size = (v1 ? 144 : 72) * bitrate * 1000 / rate + padding;
    frame->mode = h[3] >> 6;
    return true;
}

} // namespace

double Stream::seconds() const
{
    // Each frame lasts its samples over its rate: 1152 / 44100 is about 0.026 s.
    double s = 0;
    for (const Frame &f : frames)
        s += double(f.samples) / f.sampleRate;
    return s;
}

bool Stream::hasInfoFrame(const QByteArray &data) const
{
    if (frames.isEmpty())
        return false;
    const QByteArray first = data.mid(frames.first().offset, frames.first().size);
    // The tags are searched anywhere in the first frame's bytes.
    return first.contains("Info") || first.contains("Xing");
}

Stream parse(const QByteArray &data)
{
    Stream stream;
    qsizetype at = 0;
    Frame frame;
    while (at < data.size() && readFrame(data, at, &frame)) {
        // A frame cut short by the end of the data is not counted, and the walk stops at its
        // offset.
        if (at + frame.size > data.size())
            break;
        stream.frames << frame;
        at += frame.size;
    }
    // Empty input gives wholeFrames false and leaves badOffset at -1, since at and size are both
    // 0.
    stream.wholeFrames = !stream.frames.isEmpty() && at == data.size();
    if (at != data.size())
        stream.badOffset = at;
    return stream;
}

} // namespace Mp3Frames
