#include "ReplyTunnelAnswers.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <utility>

namespace {

bool httpTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

} // namespace

bool httpToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), httpTokenChar);
}

qsizetype ReplyTunnelAnswers::take(QByteArrayView data)
{
    if (m_refusal)
        return 0;
    qsizetype at = 0;
    while (at < data.size()) {
        switch (m_state) {
        case State::ToClose:
            return data.size();
        case State::Body:
        case State::ChunkData: {
            const qsizetype step = qsizetype(std::min<qint64>(m_left, data.size() - at));
            at += step;
            m_left -= step;
            if (m_left > 0)
                break;
            if (m_state == State::ChunkData)
                enter(State::ChunkEnd, 2);
            else
                enter(State::Status);
            break;
        }
        case State::ChunkEnd:
            // The network layer skips two bytes here, whatever they are, or
            // one when only one has come.
            if (data.at(at) != (m_left == 2 ? '\r' : '\n')) {
                refuse("a chunk's data not followed by CRLF");
                return at;
            }
            ++at;
            if (--m_left == 0)
                enter(State::ChunkLine);
            break;
        default:
            if (++m_lineBytes > m_headLimit) {
                refuse("a head, chunk size line or the lines after the last chunk ran past the limit");
                return at;
            }
            if (!takeLineByte(data.at(at)))
                return at;
            ++at;
            break;
        }
    }
    return at;
}

void ReplyTunnelAnswers::enter(State state, qint64 left)
{
    m_state = state;
    m_left = left;
    m_line.clear();
    m_lineBytes = 0;
    m_size = 0;
    m_sizeDigits = false;
    m_sizeCr = false;
    m_sizePart = SizePart::Digits;
}

bool ReplyTunnelAnswers::refuse(const char *why)
{
    m_refusal = why;
    return false;
}

bool ReplyTunnelAnswers::takeLineByte(char c)
{
    if (m_state == State::ChunkLine)
        return takeSizeByte(c);
    if (m_state == State::Status && m_line.isEmpty() &&
        (c == '\n' || c == '\r' || c == ' ' || c == '\x0b' || c == '\x1f'))
        return true; // what an earlier answer left over, skipped by the network layer too
    m_line.append(c);
    if (m_state == State::Status && m_line.size() == 5 && m_line != "HTTP/") {
        enter(State::ToClose);
        return true;
    }
    if (c != '\n')
        return true;
    switch (m_state) {
    case State::Status: {
        const std::optional<int> status = statusOf(m_line);
        if (!status) {
            enter(State::ToClose);
            return true;
        }
        m_status = *status;
        m_state = State::Headers;
        m_line.clear(); // the head's bytes go on counting
        return true;
    }
    case State::Headers:
        if (m_line == "\n" || m_line == "\r\n" || m_line.endsWith("\n\n") || m_line.endsWith("\n\r\n"))
            return headEnded();
        return true;
    case State::Trailer:
        if (m_line == "\n" || m_line == "\r\n")
            enter(State::Status);
        else
            m_line.clear(); // the lines' bytes go on counting
        return true;
    default:
        return true;
    }
}

// A chunk's size line, taken only in the form the network layer reads as it
// is followed here. The network layer ends the line at CRLF alone (a bare
// line feed it keeps as part of the line, a blank line before the size
// too), drops an extension, and reads the rest as a number however it is
// written (blanks, signs, "0x"); a size it cannot read is the last chunk to
// it, -1 makes it read another size line, and another size below zero
// skips bytes.
bool ReplyTunnelAnswers::takeSizeByte(char c)
{
    if (m_sizeCr) {
        if (c != '\n')
            return refuse("a carriage return inside a chunk size line");
        if (m_size == 0)
            enter(State::Trailer);
        else
            enter(State::ChunkData, qint64(m_size));
        return true;
    }
    if (c == '\n')
        return refuse("a chunk size line ended by a bare line feed");
    if (c == '\r' && m_sizeDigits) {
        m_sizeCr = true;
        return true;
    }
    if (m_sizePart == SizePart::Extension)
        return true;
    if (m_sizePart == SizePart::Digits && std::isxdigit(uchar(c))) {
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        if (m_size > (quint64(std::numeric_limits<qint64>::max()) - quint64(digit)) / 16)
            return refuse("a chunk size past 63 bits");
        m_size = m_size * 16 + quint64(digit);
        m_sizeDigits = true;
        return true;
    }
    if (m_sizeDigits && (c == ' ' || c == '\t')) {
        m_sizePart = SizePart::Blanks;
        return true;
    }
    if (m_sizeDigits && c == ';') {
        m_sizePart = SizePart::Extension;
        return true;
    }
    return refuse("a chunk size that is not hexadecimal digits");
}

// "HTTP/d.d code reason", as the network layer reads it.
std::optional<int> ReplyTunnelAnswers::statusOf(QByteArray line)
{
    line.chop(line.endsWith("\r\n") ? 2 : 1);
    if (line.size() < 11 || !line.startsWith("HTTP/") || line.at(6) != '.' || line.at(8) != ' ' ||
        !std::isdigit(uchar(line.at(5))) || !std::isdigit(uchar(line.at(7))))
        return std::nullopt;
    const qsizetype space = line.indexOf(' ', 9);
    bool ok = false;
    const int code = line.mid(9, space < 0 ? -1 : space - 9).toInt(&ok);
    return ok ? std::optional<int>(code) : std::nullopt;
}

// The head's fields, as the network layer splits them (a line that begins
// with a blank goes on the one before); none when it cannot.
std::optional<ReplyTunnelAnswers::Fields> ReplyTunnelAnswers::fieldsOf(QByteArrayView head)
{
    const auto blankStart = [](QByteArrayView text) { return text.startsWith(' ') || text.startsWith('\t'); };
    if (blankStart(head))
        return std::nullopt;
    while (const int tail = head.endsWith("\n\r\n") ? 2 : head.endsWith("\n\n") ? 1 : 0)
        head.chop(tail);
    Fields fields;
    while (!head.isEmpty()) {
        const qsizetype colon = head.indexOf(':');
        if (colon < 0) {
            if (fields.isEmpty() && (head == "\n" || head == "\r\n"))
                return fields;
            return std::nullopt;
        }
        const QByteArray name = head.first(colon).toByteArray();
        if (!httpToken(name))
            return std::nullopt;
        head = head.sliced(colon + 1);
        QByteArray value;
        do {
            const qsizetype lf = head.indexOf('\n');
            const QByteArray part = head.first(lf).toByteArray().trimmed();
            if (!part.isEmpty())
                value += (value.isEmpty() ? QByteArray() : QByteArray(" ")) + part;
            head = head.sliced(lf + 1);
        } while (blankStart(head));
        fields.append({name.toLower(), value});
    }
    return fields;
}

// What follows a head: nothing, its length, chunks or all up to the close,
// in the order the network layer decides it.
bool ReplyTunnelAnswers::headEnded()
{
    const QByteArray head = std::exchange(m_line, QByteArray());
    if (m_status == 100) {
        // The answer itself comes next; the network layer waits for it
        // however many come.
        if (++m_interim > m_interimLimit)
            return refuse("more interim answers than a server sends");
        enter(State::Status);
        return true;
    }
    m_interim = 0;
    const bool headOnly = !m_headOnly.isEmpty() && m_headOnly.takeFirst();
    if ((m_status >= 100 && m_status < 200) || m_status == 204 || m_status == 304 || headOnly) {
        enter(State::Status);
        return true;
    }
    const std::optional<Fields> fields = fieldsOf(head);
    QByteArray codings;
    std::optional<QByteArray> length;
    for (const auto &[name, value] : fields.value_or(Fields())) {
        if (name == "transfer-encoding")
            codings += (codings.isEmpty() ? QByteArray() : QByteArray(", ")) + value;
        else if (name == "content-length" && !length)
            length = value; // the first one counts
    }
    bool ok = false;
    const qulonglong size = length.value_or(QByteArray()).toULongLong(&ok);
    if (ok && size == 0)
        enter(State::Status);
    else if (codings.toLower().contains("chunked"))
        enter(State::ChunkLine);
    else if (ok && size <= qulonglong(std::numeric_limits<qint64>::max()))
        enter(State::Body, qint64(size));
    else
        enter(State::ToClose);
    return true;
}
