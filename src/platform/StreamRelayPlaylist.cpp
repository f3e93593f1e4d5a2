#include "StreamRelayPlaylist.h"
#include "StreamRelay.h"

namespace {

constexpr QByteArrayView kPlaylistBom = "\xEF\xBB\xBF";

bool playlistHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A character an address carries as it is (unreserved, a sub-delimiter,
// ':' or '@'; '/' and '?' are told apart by the caller).
bool playlistPlainChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("-._~!$&'()*+,;=:@").contains(c);
}

// Whether a path has a "." or ".." segment.
bool playlistDotSegments(QByteArrayView path)
{
    qsizetype start = 0;
    while (start <= path.size()) {
        qsizetype end = path.indexOf('/', start);
        if (end < 0)
            end = path.size();
        const QByteArrayView segment = path.sliced(start, end - start);
        if (segment == "." || segment == "..")
            return true;
        start = end + 1;
    }
    return false;
}

// An address's folder: its path up to its last '/', without query.
QUrl playlistFolder(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveFilename | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

} // namespace

StreamRelayPlaylist::StreamRelayPlaylist(const QUrl &origin, const QUrl &asked, const QByteArray &base)
    : m_origin(origin.adjusted(QUrl::RemoveUserInfo)), m_asked(asked), m_base(base),
      m_beside(playlistFolder(asked) == playlistFolder(QUrl::fromEncoded(StreamRelay::relayed(m_origin, base))))
{}

void StreamRelayPlaylist::feed(const QByteArray &data, QByteArray *out)
{
    // What is pending holds no line end once lines() has run: look in `data`.
    const qsizetype from = m_kind == Kind::Playlist ? m_pending.size() : 0;
    m_pending += data;
    if (m_kind == Kind::Undecided) {
        const std::optional<bool> playlist = StreamRelay::startsPlaylist(m_pending, false);
        if (!playlist)
            return;
        m_kind = *playlist ? Kind::Playlist : Kind::Other;
    }
    lines(out, from, false);
}

void StreamRelayPlaylist::finish(QByteArray *out)
{
    if (m_kind == Kind::Undecided)
        m_kind = StreamRelay::startsPlaylist(m_pending, true).value_or(false) ? Kind::Playlist : Kind::Other;
    lines(out, 0, true);
}

void StreamRelayPlaylist::lines(QByteArray *out, qsizetype from, bool last)
{
    if (m_kind == Kind::Other) {
        *out += std::exchange(m_pending, {});
        return;
    }
    qsizetype start = 0;
    for (qsizetype end = m_pending.indexOf('\n', from); end >= 0; end = m_pending.indexOf('\n', start)) {
        line(QByteArrayView(m_pending).sliced(start, end - start), out);
        out->append('\n');
        start = end + 1;
    }
    if (last) {
        if (start < m_pending.size())
            line(QByteArrayView(m_pending).sliced(start), out);
        m_pending.clear();
    } else {
        m_pending.remove(0, start);
    }
}

void StreamRelayPlaylist::line(QByteArrayView text, QByteArray *out) const
{
    // A byte order mark before the first line stays as it is.
    if (text.startsWith(kPlaylistBom)) {
        out->append(kPlaylistBom);
        text = text.sliced(kPlaylistBom.size());
    }
    const bool cr = text.endsWith('\r');
    const QByteArrayView body = cr ? text.chopped(1) : text;
    const QByteArrayView trimmed = body.trimmed();
    if (trimmed.isEmpty() || (trimmed.startsWith('#') && !trimmed.contains("URI=\""))) {
        out->append(text);
        return;
    }
    if (trimmed.startsWith('#')) {
        // Tags name addresses in their URI attribute (keys, maps, renditions).
        qsizetype at = 0;
        for (qsizetype found = body.indexOf("URI=\""); found >= 0; found = body.indexOf("URI=\"", at)) {
            const qsizetype start = found + 5;
            const qsizetype end = body.indexOf('"', start);
            if (end < 0)
                break;
            out->append(body.sliced(at, start - at));
            address(body.sliced(start, end - start), out);
            at = end;
        }
        out->append(body.sliced(at));
    } else {
        address(body, out);
    }
    if (cr)
        out->append('\r');
}

void StreamRelayPlaylist::address(QByteArrayView written, QByteArray *out) const
{
    const QByteArrayView reference = written.trimmed();
    if (resolvesAlike(reference)) {
        out->append(written);
        return;
    }
    const QUrl url = m_origin.resolved(QUrl::fromEncoded(reference.toByteArray()));
    if (StreamRelay::relays(url))
        out->append(StreamRelay::relayed(url, m_base));
    else
        out->append(written);
}

bool StreamRelayPlaylist::resolvesAlike(QByteArrayView reference) const
{
    // Relative, in characters that pass as they are (an escaped dot may be
    // a dot segment to one reader and not to another).
    if (reference.isEmpty() || reference.startsWith('/'))
        return false;
    bool separated = false; // a '/' or '?' came: a ':' is no scheme's
    for (qsizetype i = 0; i < reference.size(); ++i) {
        const char c = reference.at(i);
        if (c == '%') {
            if (i + 2 >= reference.size() || !playlistHexDigit(reference.at(i + 1)) ||
                !playlistHexDigit(reference.at(i + 2)) ||
                (reference.at(i + 1) == '2' && (reference.at(i + 2) == 'e' || reference.at(i + 2) == 'E')))
                return false;
            i += 2;
        } else if (c == '/' || c == '?') {
            separated = true;
        } else if (c == ':' && !separated) {
            return false;
        } else if (!playlistPlainChar(c)) {
            return false;
        }
    }
    // Without "." and "..", it names something below the playlist's folder,
    // which the relay's address of the playlist stands for.
    const qsizetype query = reference.indexOf('?');
    if (m_beside && !playlistDotSegments(query < 0 ? reference : reference.first(query)))
        return true;
    // Else it must come to the same both ways (not above the origin's root).
    const QUrl relative = QUrl::fromEncoded(reference.toByteArray());
    return m_asked.resolved(relative) == QUrl::fromEncoded(StreamRelay::relayed(m_origin.resolved(relative), m_base));
}
