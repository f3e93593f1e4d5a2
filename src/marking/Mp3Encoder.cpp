/*
 * Owns one LAME handle from construction to destruction: encode turns each chunk into MP3 bytes in
 * the reused m_out buffer and appends them to m_mp3, and finish flushes the rest and overwrites
 * the start of the stream with the info frame. Any LAME error sets m_failed, after which both
 * calls refuse work. encodePcm runs one encoder through the whole sequence and returns its bytes.
 */
#include "Mp3Encoder.h"

#include <QLoggingCategory>
#include <cstring>
#include <lame/lame.h>
#include <vector>

Q_LOGGING_CATEGORY(lcMp3, "tc.marking.mp3")

namespace {
// LAME's own bound for one call's output: 1.25 times the samples plus 7200.
qsizetype outputBound(qsizetype samples)
{
    // This is 1.25 × samples + 7200 in integers, with the quarter rounded up; e.g. 512 samples
    // need 512 + 128 + 7200 = 7840 bytes.
    return samples + (samples + 3) / 4 + 7200;
}
} // namespace

Mp3Encoder::Mp3Encoder() : m_lame(lame_init())
{
    if (!m_lame) {
        qCWarning(lcMp3) << "LAME cannot be set up";
        return;
    }
    lame_set_num_channels(m_lame, 2);
    lame_set_in_samplerate(m_lame, 88200);
    lame_set_brate(m_lame, 88);
    lame_set_mode(m_lame, JOINT_STEREO);
    lame_set_quality(m_lame, 2);
    if (lame_init_params(m_lame) < 0) {
        qCWarning(lcMp3) << "LAME refuses its settings";
        // A rejected setup leaves m_lame set but marks the encoder failed, so isValid is false and
        // the destructor still closes the handle.
        m_failed = true;
    }
}

Mp3Encoder::~Mp3Encoder()
{
    if (m_lame)
        lame_close(m_lame);
}

bool Mp3Encoder::encode(const char *pcm, qsizetype n)
{
    if (!isValid() || m_finished)
        return false;
    // Two bytes per value, so a full 1024-byte chunk is 512 samples per channel.
    const int samples = int(n / 2);
    if (samples <= 0)
        return true;
    const qsizetype bound = outputBound(samples);
    if (m_out.size() < bound)
        m_out.resize(bound);
    // One 16-bit value is one sample; the same stream goes to both channels.
    std::vector<short> buffer(static_cast<size_t>(samples));
    std::memcpy(buffer.data(), pcm, size_t(samples) * 2);
    const int count = lame_encode_buffer(m_lame, buffer.data(), buffer.data(), samples,
                                         reinterpret_cast<unsigned char *>(m_out.data()), int(m_out.size()));
    if (count < 0) {
        qCWarning(lcMp3) << "LAME failed to encode:" << count;
        m_failed = true;
        return false;
    }
    m_mp3.append(m_out.constData(), count);
    return true;
}

bool Mp3Encoder::finish()
{
    if (!isValid() || m_finished)
        return false;
    // Marked finished before the flush, so a failed flush cannot be retried.
    m_finished = true;
    if (m_out.size() < 7200)
        m_out.resize(7200);
    const int count = lame_encode_flush(m_lame, reinterpret_cast<unsigned char *>(m_out.data()), int(m_out.size()));
    if (count < 0) {
        qCWarning(lcMp3) << "LAME failed to flush:" << count;
        m_failed = true;
        return false;
    }
    m_mp3.append(m_out.constData(), count);
    // The stream begins with a placeholder frame for LAME's info tag; put the
    // tag in, so players know the exact length.
    unsigned char tag[2880];
    const size_t tagSize = lame_get_lametag_frame(m_lame, tag, sizeof tag);
    // The tag is written only when LAME gives one and the stream already holds at least that many
    // bytes.
    if (tagSize > 0 && tagSize <= size_t(m_mp3.size()))
        std::memcpy(m_mp3.data(), tag, tagSize);
    return true;
}

std::optional<QByteArray> Mp3Encoder::encodePcm(const QByteArray &pcm)
{
    Mp3Encoder encoder;
    for (qsizetype at = 0; at < pcm.size(); at += kChunkBytes) {
        if (!encoder.encode(pcm.constData() + at, std::min<qsizetype>(kChunkBytes, pcm.size() - at)))
            return std::nullopt;
    }
    if (!encoder.finish())
        return std::nullopt;
    return encoder.data();
}
