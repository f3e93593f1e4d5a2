/*
 * Feeds zlib's inflate from a growing input buffer. give() appends encoded bytes and drops those
 * already read. take() runs inflate in steps of at most 16 KiB until `max` decoded bytes are out
 * or no step makes progress. m_used marks how far zlib has read in m_input. Once the stream has
 * ended or failed, more input is ignored and no more is decoded.
 */
#include "StreamRelayInflater.h"

#include <zlib.h>

StreamRelayInflater::StreamRelayInflater() : m_stream(new z_stream{})
{
    // A gzip or zlib header, whichever comes.
    m_initialised = inflateInit2(m_stream, 15 + 32) == Z_OK;
    m_failed = !m_initialised;
}

StreamRelayInflater::~StreamRelayInflater()
{
    if (m_initialised)
        inflateEnd(m_stream);
    delete m_stream;
}

bool StreamRelayInflater::decodes(const QByteArray &encoding)
{
    const QByteArray name = encoding.trimmed().toLower();
    return name == "gzip" || name == "x-gzip" || name == "deflate";
}

void StreamRelayInflater::give(const QByteArray &data)
{
    if (m_ended || m_failed)
        return;
    // Consumed bytes are dropped only here, so m_used stays a valid offset into m_input throughout
    // take().
    m_input.remove(0, std::exchange(m_used, 0));
    m_input += data;
}

bool StreamRelayInflater::take(QByteArray *out, qsizetype max)
{
    if (m_failed)
        return false;
    char buffer[16384];
    while (max > 0 && hasMore()) {
        const qsizetype room = qMin<qsizetype>(max, sizeof buffer);
        m_stream->next_in = reinterpret_cast<Bytef *>(m_input.data() + m_used);
        m_stream->avail_in = uInt(m_input.size() - m_used);
        m_stream->next_out = reinterpret_cast<Bytef *>(buffer);
        m_stream->avail_out = uInt(room);
        const int status = inflate(m_stream, Z_NO_FLUSH);
        // Z_BUF_ERROR only means that no progress was possible; the no-step case below deals with
        // it.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            m_failed = true;
            return false;
        }
        const qsizetype produced = room - qsizetype(m_stream->avail_out);
        const qsizetype used = m_input.size() - qsizetype(m_stream->avail_in);
        out->append(buffer, produced);
        max -= produced;
        // If the room was filled, zlib may still hold output with no input left, and m_full keeps
        // hasMore() true for that.
        m_full = produced == room;
        m_ended = status == Z_STREAM_END;
        if (produced == 0 && used == m_used) {
            // No step at all: it needs more than was given, or reads none of it.
            m_failed = used < m_input.size();
            return !m_failed;
        }
        m_used = used;
    }
    return true;
}
