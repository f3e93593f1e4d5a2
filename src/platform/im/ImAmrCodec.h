#pragma once
#include <QByteArray>
#include <optional>

// Voice messages as AMR-NB files (the "#!AMR\n" storage format) at
// 12.2 kbit/s, through opencore-amrnb. The PCM side is 8 kHz mono, signed
// 16-bit samples in the machine's byte order.
namespace ImAmrCodec {

constexpr int kSampleRate = 8000;
constexpr int kFrameSamples = 160; // 20 ms
constexpr int kFrameMs = 20;
// The longest voice decoded: ten minutes (a recording ends after one). A
// frame may be a single byte, so a message's 10 MiB could otherwise ask for
// over 3 GB of samples.
constexpr int kMaxFrames = 10 * 60 * 1000 / kFrameMs;

// Encodes the samples; a last partial frame is filled up with silence.
// Empty input gives a file with the header only.
QByteArray encode(const QByteArray &pcm);
// Decodes a whole file; nothing when the header is missing, a frame is
// cut short or of a reserved type, or the file has more than kMaxFrames.
std::optional<QByteArray> decode(const QByteArray &amr);
// The number of 20-ms frames of a well-formed file, else -1.
int frameCount(const QByteArray &amr);
// The length in whole seconds, rounded to the nearest (at least 1 for a
// file with any frame); -1 for a malformed file.
int durationSeconds(const QByteArray &amr);

} // namespace ImAmrCodec
