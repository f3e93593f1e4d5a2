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

bool ReplyTunnelAnswers::take(QByteArrayView data)
{
    qsizetype at = 0;
    while (at < data.size()) {
        switch (m_state) {
        case State::ToClose:
            return true;
        case State::Body:
        case State::ChunkData:
        case State::ChunkEnd: {
            const qsizetype step = qsizetype(std::min<qint64>(m_left, data.size() - at));
            at += step;
            m_left -= step;
            if (m_left > 0)
                break;
            if (m_state == State::ChunkData)
                enter(State::ChunkEnd, 2);
            else if (m_state == State::ChunkEnd)
                enter(State::ChunkLine);
            else
                enter(State::Status);
            break;
        }
        default:
            if (++m_lineBytes > m_headLimit)
                return false;
            takeLineByte(data.at(at++));
            break;
        }
    }
    return true;
}

void ReplyTunnelAnswers::enter(State state, qint64 left)
{
    m_state = state;
    m_left = left;
    m_line.clear();
    m_lineBytes = 0;
}

void ReplyTunnelAnswers::takeLineByte(char c)
{
    if (m_state == State::Status && m_line.isEmpty() &&
        (c == '\n' || c == '\r' || c == ' ' || c == '\x0b' || c == '\x1f'))
        return; // what an earlier answer left over, skipped by the network layer too
    m_line.append(c);
    if (m_state == State::Status && m_line.size() == 5 && m_line != "HTTP/") {
        enter(State::ToClose);
        return;
    }
    if (c != '\n')
        return;
    switch (m_state) {
    case State::Status: {
        const std::optional<int> status = statusOf(m_line);
        if (!status) {
            enter(State::ToClose);
            return;
        }
        m_status = *status;
        m_state = State::Headers;
        m_line.clear(); // the head's bytes go on counting
        return;
    }
    case State::Headers:
        if (m_line == "\n" || m_line == "\r\n" || m_line.endsWith("\n\n") || m_line.endsWith("\n\r\n"))
            headEnded();
        return;
    case State::ChunkLine: {
        const QByteArray line = m_line.trimmed();
        if (line.isEmpty())
            return; // a blank line before a size, skipped by the network layer
        const qsizetype extension = line.indexOf(';');
        bool ok = false;
        const qint64 size = (extension < 0 ? line : line.left(extension)).trimmed().toLongLong(&ok, 16);
        // A size the network layer cannot read it takes for the last chunk.
        if (!ok || size == 0)
            enter(State::Trailer);
        else if (size > 0)
            enter(State::ChunkData, size);
        else
            enter(State::ToClose); // the network layer gives up on it
        return;
    }
    case State::Trailer:
        if (m_line == "\n" || m_line == "\r\n")
            enter(State::Status);
        else
            m_line.clear(); // the lines' bytes go on counting
        return;
    default:
        return;
    }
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
void ReplyTunnelAnswers::headEnded()
{
    const QByteArray head = std::exchange(m_line, QByteArray());
    if (m_status == 100) {
        enter(State::Status); // the answer itself comes next
        return;
    }
    const bool headOnly = !m_headOnly.isEmpty() && m_headOnly.takeFirst();
    if ((m_status >= 100 && m_status < 200) || m_status == 204 || m_status == 304 || headOnly) {
        enter(State::Status);
        return;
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
}
