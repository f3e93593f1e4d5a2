#pragma once
#include <QByteArray>

struct z_stream_s;

// Decodes a body sent with a Content-Encoding of gzip or deflate (zlib),
// piece by piece as it arrives and at most so much at a time, so that the
// stream relay can read a compressed playlist in bounded steps.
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

    // Takes more of the encoded body.
    void give(const QByteArray &data);
    // Appends at most `max` bytes of what was given, decoded, to `out`.
    // False when the body is not of its encoding.
    bool take(QByteArray *out, qsizetype max);
    // Whether more decoded bytes wait in what was given.
    bool hasMore() const { return !m_ended && !m_failed && (m_used < m_input.size() || m_full); }
    // Whether the encoded body has ended (no more is expected).
    bool ended() const { return m_ended; }

private:
    z_stream_s *m_stream;
    QByteArray m_input; // given, from m_used on not decoded yet
    qsizetype m_used = 0;
    bool m_full = false; // the last step filled all the room it had: more may wait inside
    bool m_initialised = false;
    bool m_ended = false;
    bool m_failed = false;
};
