#pragma once
#include <QByteArray>
#include <QUrl>

// One playlist (HLS) rewritten for the stream relay as it arrives, line by
// line, so that every address it names is asked of the relay.
//
// An address the player resolves against the relay's address of the
// playlist (where it read it) to the relay's address of what the origin
// means stays as it is: a relative one that stays below the origin's root
// (segments beside the playlist, "../" within the origin), written only in
// characters an address carries as they are. Every other (absolute, any
// host, the playlist's own too; without scheme; from the root; one that
// climbs above the origin's root) becomes the relay's address under the
// relay's base. Addresses of other schemes stay as they are. So a playlist
// of relative lines passes nearly as it came.
//
// A text that does not start as a playlist ("#EXTM3U" first, see
// StreamRelay::startsPlaylist()) passes as it is.
class StreamRelayPlaylist
{
public:
    // `origin`: where the playlist was read; `asked`: the relay's address
    // the player read it at; `base`: the relay's address up to its key.
    StreamRelayPlaylist(const QUrl &origin, const QUrl &asked, const QByteArray &base);

    // Appends what `data` completes to `out`: the lines it ends, rewritten.
    // A line not ended yet waits for the rest.
    void feed(const QByteArray &data, QByteArray *out);
    // The text is over: the last line, without a line end, goes too.
    void finish(QByteArray *out);

private:
    enum class Kind { Undecided, Playlist, Other };
    // The lines ended in what is pending (the first end at `from` or
    // later), and with `last` the rest.
    void lines(QByteArray *out, qsizetype from, bool last);
    void line(QByteArrayView text, QByteArray *out) const;
    void address(QByteArrayView written, QByteArray *out) const;
    // Whether the player, resolving `reference` against the relay's address
    // of the playlist, asks the relay for what the origin means by it.
    bool resolvesAlike(QByteArrayView reference) const;

    QUrl m_origin;
    QUrl m_asked;
    QByteArray m_base;
    bool m_beside; // the relay's address of the playlist is in the folder that stands for the origin's
    Kind m_kind = Kind::Undecided;
    QByteArray m_pending; // not handed on yet: the start while undecided, then a line not ended
};
