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

// Encodes the samples; a last partial frame is filled up with silence.
// Empty input gives a file with the header only.
QByteArray encode(const QByteArray &pcm);
// Decodes a whole file; nothing when the header is missing or a frame is
// cut short or of a reserved type.
std::optional<QByteArray> decode(const QByteArray &amr);
// The number of 20-ms frames of a well-formed file, else -1.
int frameCount(const QByteArray &amr);
// The length in whole seconds, rounded to the nearest (at least 1 for a
// file with any frame); -1 for a malformed file.
int durationSeconds(const QByteArray &amr);

} // namespace ImAmrCodec
