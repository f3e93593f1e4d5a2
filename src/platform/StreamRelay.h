#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include "StreamRelayOrigin.h"

#include <QUrl>
#include <optional>

class QTcpServer;
class StreamRelayTransfer;

// A loopback relay for one web stream (http or https), owned by the player
// that shows it, standing in for the player's own HTTP source. The player
// opens address() instead of the stream's own address. Every relay address
// names the origin it stands for:
//
//     http://127.0.0.1:<port>/<key>/<scheme>/<host>:<port>/<path>?<query>
//
// so that one relay serves every host the stream leads to (a redirect to a
// file store, segments named on another host), and an address relative to
// one of them resolves to the same origin through the relay. For each
// request the relay asks that origin and hands the answer back as it came
// (status, headers, body, one request per connection): a redirect goes back
// to the player as a redirect to the relay's address for its target, and a
// body broken off reaches the player broken off. Playlists (HLS; told by
// their name, their type or their first line) come with every address they
// name made the relay's, so that every request of the player comes this way.
//
// The user name and password in the stream's address are kept here, in
// memory: they answer the challenges of the stream's own origin (scheme,
// host and port) and of no other, and appear in no relay address.
//
// cut() ends every transfer at once and closes the port, so that every later
// connection is refused by the system: from then on no request of the player
// can wait on the network, whatever the stream's servers do.
//
// A connection that gives no request head with the relay's key in time is
// closed, and only so many are open at a time. Nothing of an address is
// logged.
class StreamRelay : public QObject
{
    Q_OBJECT
public:
    // Open connections at most; past it the oldest one without its request
    // head yet goes first, or the new one when every one is under way.
    static constexpr int maxConnections = 32;
    // How long a connection may take to send its request head (scaled by
    // Dispatch).
    static constexpr int headTimeoutMs = 10000;
    // The largest playlist handed on (as the origin sends it and decoded):
    // a playlist is read whole to be rewritten.
    static constexpr qsizetype playlistLimit = 16 << 20;

    explicit StreamRelay(const QUrl &stream, QObject *parent = nullptr);
    ~StreamRelay() override;

    // Whether `url` can go through a relay (http or https with a host).
    static bool relays(const QUrl &url);

    // The stream's address through the relay (without its user name and
    // password); empty when the relay could not listen, or once it is cut.
    QUrl address() const;
    // Ends every transfer and refuses every later connection.
    void cut();
    bool isCut() const { return m_cut; }
    // Connections open now.
    int connectionCount() const { return int(m_transfers.size()); }

    // The relay address of `url` (http or https) under `base`, the relay's
    // address up to its key ("http://127.0.0.1:<port>/<key>").
    static QByteArray relayed(const QUrl &url, const QByteArray &base);
    // A playlist's text with every address it names (segments, keys, maps,
    // renditions; absolute, without scheme, from the root or relative to
    // `address`, where the playlist was read) made the relay's address under
    // `base`. Addresses of other schemes stay as they are.
    static QByteArray rewritePlaylist(const QByteArray &playlist, const QUrl &address, const QByteArray &base);
    // Whether a body starting with `head` is a playlist: "#EXTM3U" first,
    // after a byte order mark and blanks. Undecided (nullopt) while `head`
    // is too short to tell and more may come (`whole` false).
    static std::optional<bool> startsPlaylist(const QByteArray &head, bool whole);

private:
    friend class StreamRelayTransfer;
    QByteArray base() const;
    void accept();
    // The origin's address a request target of the player names, or an
    // invalid one; `keyed` tells whether it carried the relay's key.
    QUrl originOf(const QByteArray &target, bool *keyed) const;
    // `url` as it is asked of its origin: the scheme's own port left out,
    // so that Host names it as the player does.
    static QUrl upstream(const QUrl &url);
    // The stream's user name and password for `url` when it is of the
    // stream's own origin; null for any other.
    StreamRelayCredentials *credentialsFor(const QUrl &url);

    QUrl m_stream;     // without user name and password
    QUrl m_credOrigin; // the stream's scheme, host and port
    StreamRelayCredentials m_credentials;
    QByteArray m_key;
    QTcpServer *m_server = nullptr;
    QList<StreamRelayTransfer *> m_transfers; // oldest first
    bool m_cut = false;
};
