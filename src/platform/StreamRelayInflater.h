#pragma once
#include <QByteArray>

struct z_stream_s;

// Decodes a body sent with a Content-Encoding of gzip or deflate (zlib),
// piece by piece as it arrives, so that the stream relay can read a
// compressed playlist.
class StreamRelayInflater
{
public:
    StreamRelayInflater();
    ~StreamRelayInflater();
    StreamRelayInflater(const StreamRelayInflater &) = delete;
    StreamRelayInflater &operator=(const StreamRelayInflater &) = delete;

    // Whether a Content-Encoding value is one this decodes ("" and
    // "identity" are no encoding).
    static bool decodes(const QByteArray &encoding);

    // Appends what `data` decodes to to `out`. False when the body is not
    // of its encoding, or `out` would grow past `limit`.
    bool feed(const QByteArray &data, QByteArray *out, qsizetype limit);
    // Whether the encoded body has ended (no more is expected).
    bool ended() const { return m_ended; }

private:
    z_stream_s *m_stream;
    bool m_initialised = false;
    bool m_ended = false;
    bool m_failed = false;
};
