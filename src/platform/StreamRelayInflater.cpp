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

bool StreamRelayInflater::feed(const QByteArray &data, QByteArray *out, qsizetype limit)
{
    if (m_failed)
        return false;
    if (m_ended || data.isEmpty())
        return true;
    m_stream->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    m_stream->avail_in = uInt(data.size());
    char buffer[16384];
    while (m_stream->avail_in > 0 && !m_ended) {
        m_stream->next_out = reinterpret_cast<Bytef *>(buffer);
        m_stream->avail_out = sizeof buffer;
        const int status = inflate(m_stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            m_failed = true;
            return false;
        }
        const qsizetype produced = qsizetype(sizeof buffer - m_stream->avail_out);
        if (out->size() + produced > limit) {
            m_failed = true;
            return false;
        }
        out->append(buffer, produced);
        m_ended = status == Z_STREAM_END;
        if (status == Z_BUF_ERROR && produced == 0)
            break;
    }
    return true;
}
