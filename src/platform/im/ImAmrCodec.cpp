/*
 * Reads and writes AMR-NB files. forEachFrame checks the magic header, then walks the frames by
 * the size each header byte implies, and fails on a reserved type or a frame cut short. frameCount
 * and durationSeconds count frames through it. decode counts first, so it can refuse a file that
 * is too long and size its output before decoding each frame into kFrameSamples samples. encode
 * feeds the encoder fixed-size frames of samples.
 */
#include "ImAmrCodec.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include <memory>

namespace ImAmrCodec {

namespace {

const QByteArray kHeader = QByteArrayLiteral("#!AMR\n");

// Bytes that follow a frame's header byte, by frame type; -1 for the
// reserved types 12 to 14.
constexpr int kFrameBytes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 6, 5, 5, -1, -1, -1, 0};

int frameSize(unsigned char header)
{
    // Bits 3 to 6 of the header byte hold the frame type that indexes the table.
    return kFrameBytes[(header >> 3) & 0x0f];
}

// Walks the frames; `visit` gets each whole frame (header byte included).
// False for a malformed file.
template <class Visit> bool forEachFrame(const QByteArray &amr, Visit visit)
{
    if (!amr.startsWith(kHeader))
        return false;
    qsizetype pos = kHeader.size();
    while (pos < amr.size()) {
        const int size = frameSize(static_cast<unsigned char>(amr.at(pos)));
        // A negative size marks a reserved type; the second test stops a last frame from reading
        // past the end of the data.
        if (size < 0 || pos + 1 + size > amr.size())
            return false;
        visit(reinterpret_cast<const unsigned char *>(amr.constData() + pos));
        pos += 1 + size;
    }
    return true;
}

} // namespace

QByteArray encode(const QByteArray &pcm)
{
    std::unique_ptr<void, void (*)(void *)> state(Encoder_Interface_init(0), Encoder_Interface_exit);
    QByteArray out = kHeader;
    // An odd trailing byte of input is dropped.
    const qsizetype samples = pcm.size() / qsizetype(sizeof(short));
    out.reserve(out.size() + (samples / kFrameSamples + 1) * 32);
    short frame[kFrameSamples];
    unsigned char coded[64];
    const auto *in = reinterpret_cast<const short *>(pcm.constData());
    for (qsizetype at = 0; at < samples; at += kFrameSamples) {
        // E.g. 400 samples make three frames, at 0, 160 and 320; the last takes 80 samples and 80
        // zeros.
        const qsizetype n = std::min<qsizetype>(kFrameSamples, samples - at);
        std::copy(in + at, in + at + n, frame);
        std::fill(frame + n, frame + kFrameSamples, short(0));
        const int bytes = Encoder_Interface_Encode(state.get(), MR122, frame, coded, 0);
        // A frame for which the encoder returns no bytes is left out.
        if (bytes > 0)
            out.append(reinterpret_cast<const char *>(coded), bytes);
    }
    return out;
}

std::optional<QByteArray> decode(const QByteArray &amr)
{
    const int frames = frameCount(amr);
    if (frames < 0 || frames > kMaxFrames)
        return std::nullopt;
    std::unique_ptr<void, void (*)(void *)> state(Decoder_Interface_init(), Decoder_Interface_exit);
    // Each frame decodes to exactly kFrameSamples samples, so the size is known in advance.
    // frameCount has already proved every frame whole, so the walk's result below goes unchecked.
    QByteArray pcm(qsizetype(frames) * kFrameSamples * qsizetype(sizeof(short)), Qt::Uninitialized);
    auto *out = reinterpret_cast<short *>(pcm.data());
    forEachFrame(amr, [&](const unsigned char *frame) {
        Decoder_Interface_Decode(state.get(), frame, out, 0);
        out += kFrameSamples;
    });
    return pcm;
}

int frameCount(const QByteArray &amr)
{
    int count = 0;
    if (!forEachFrame(amr, [&count](const unsigned char *) { ++count; }))
        return -1;
    return count;
}

int durationSeconds(const QByteArray &amr)
{
    const int frames = frameCount(amr);
    if (frames < 0)
        return -1;
    if (frames == 0)
        return 0;
    // E.g. 76 frames give 1520 ms, which rounds to 2 s; 3 frames give 60 ms, which rounds to 0 and
    // is raised to 1.
    const int ms = frames * kFrameMs;
    return std::max(1, (ms + 500) / 1000);
}

} // namespace ImAmrCodec
