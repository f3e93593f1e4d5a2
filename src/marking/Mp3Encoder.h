#pragma once
#include <QByteArray>
#include <optional>

struct lame_global_struct;

// The voice comments' MP3 encoder, over LAME.
//
// It takes the recorder's stream as it is in the file: interleaved 16-bit
// stereo at 44,100 Hz, every value read as one sample of a single stream at
// 88,200 Hz and fed to both channels, which plays at the recorded speed.
// Settings: 2 channels, 88,200 Hz in, 88 kbit/s, joint stereo, quality 2.
// The output collects in memory.
class Mp3Encoder
{
public:
    // The step in which the recorder's file is fed.
    static constexpr int kChunkBytes = 1024;

    Mp3Encoder();
    ~Mp3Encoder();
    Mp3Encoder(const Mp3Encoder &) = delete;
    Mp3Encoder &operator=(const Mp3Encoder &) = delete;

    // False when LAME could not be set up, or an earlier call failed.
    bool isValid() const { return m_lame && !m_failed; }

    // Encodes n bytes of PCM (an odd last byte is left out) and appends what
    // LAME gives. False, and nothing more is taken, when LAME fails.
    bool encode(const char *pcm, qsizetype n);
    // Flushes what LAME still holds and fills in the stream's info frame;
    // nothing can be encoded afterwards.
    bool finish();

    const QByteArray &data() const { return m_mp3; }

    // A whole recording, fed in kChunkBytes steps: the MP3, or nothing when
    // LAME fails.
    static std::optional<QByteArray> encodePcm(const QByteArray &pcm);

private:
    lame_global_struct *m_lame = nullptr;
    QByteArray m_mp3;
    QByteArray m_out; // LAME's output buffer, sized for the largest chunk yet
    bool m_failed = false;
    bool m_finished = false;
};
